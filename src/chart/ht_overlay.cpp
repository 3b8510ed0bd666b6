#include "chart/ht_overlay.h"

#include <tuple>

#include "chart/line_chart.h"

namespace qx {

namespace {

const QColor BAND_COLOR(46, 160, 67, 38);
const QColor BREAK_COLOR(214, 39, 40);
constexpr double BREAK_DIAMETER_PT = 9;
constexpr double BREAK_PEN_PT = 1.6;

void remove_overlay(QCustomPlot& chart) {
    for (int i = chart.itemCount() - 1; i >= 0; --i) {
        QCPAbstractItem* item = chart.item(i);
        if (qobject_cast<HoldBand*>(item) || qobject_cast<RateBreakMarker*>(item)) {
            chart.removeItem(item);
        }
    }
}

void add_break(LineChart& chart, double x_seconds, double value, double diameter_px) {
    auto* marker = new RateBreakMarker(&chart, diameter_px, BREAK_COLOR);
    marker->anchor->setAxes(chart.xAxis, chart.yAxis);
    marker->anchor->setCoords(x_seconds, value);
    marker->setLayer(QStringLiteral("frame"));
}

}  // namespace

HoldBand::HoldBand(QCustomPlot* plot) : QCPItemRect(plot) {
    setPen(Qt::NoPen);
    setBrush(BAND_COLOR);
    setSelectable(false);
    setClipToAxisRect(true);
}

void HoldBand::set_band(const QCPAxisRect* rect, QCPAxis* x, QCPAxis* y, double from_f,
                        double to_f) {
    from_ = from_f;
    to_ = to_f;
    for (auto [pos, temp, ratio] :
         {std::tuple{topLeft, to_f, 0.0}, std::tuple{bottomRight, from_f, 1.0}}) {
        pos->setAxisRect(const_cast<QCPAxisRect*>(rect));
        pos->setAxes(x, y);
        pos->setTypeX(QCPItemPosition::ptAxisRectRatio);
        pos->setTypeY(QCPItemPosition::ptPlotCoords);
        pos->setCoords(ratio, temp);
    }
}

RateBreakMarker::RateBreakMarker(QCustomPlot* plot, double diameter_px, const QColor& color)
    : AnchoredCircle(plot, diameter_px) {
    setPen(QPen(color, pt_to_px(BREAK_PEN_PT)));
    setBrush(Qt::NoBrush);
    setSelectable(false);
}

void draw_ht_overlay(LineChart& chart, const std::optional<HtOverlay>& overlay) {
    remove_overlay(chart);
    if (!overlay) {
        return;
    }
    if (overlay->band_f) {
        auto* band = new HoldBand(&chart);
        band->setLayer(QStringLiteral("grid"));
        band->set_band(chart.axisRect(), chart.xAxis, chart.yAxis, overlay->band_f->first,
                       overlay->band_f->second);
    }
    for (const auto& [time, value] : overlay->breaks) {
        add_break(chart, time.seconds(), value, pt_to_px(BREAK_DIAMETER_PT));
    }
}

void copy_ht_overlay(const QCustomPlot& from, LineChart& to) {
    for (int i = 0; i < from.itemCount(); ++i) {
        QCPAbstractItem* item = from.item(i);
        if (auto* band = qobject_cast<HoldBand*>(item)) {
            auto* twin = new HoldBand(&to);
            twin->setLayer(band->layer()->name());
            twin->set_band(to.axisRect(), to.xAxis, to.yAxis, band->from_f(), band->to_f());
        } else if (auto* marker = qobject_cast<RateBreakMarker*>(item)) {
            add_break(to, marker->anchor->coords().x(), marker->anchor->coords().y(),
                      marker->diameter_px());
        }
    }
}

}  // namespace qx
