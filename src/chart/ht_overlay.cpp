/*
 * Puts the heat-treatment overlay onto a chart as plot items on the grid layer: a HoldBand for the
 * hold temperatures and a RateBreakStretch for each stretch of broken rate. draw_ht_overlay first
 * removes any such items and then adds new ones. copy_ht_overlay rebuilds them on another chart
 * from the temperatures, points and widths they keep, so that the copies use that chart's axes.
 */
#include "chart/ht_overlay.h"

#include <cmath>
#include <tuple>

#include "chart/line_chart.h"

namespace qx {

namespace {

const QColor BAND_COLOR(46, 160, 67, 38);
const QColor BREAK_COLOR(214, 39, 40, 110);
constexpr double BREAK_WIDTH_PT = 6;

void remove_overlay(QCustomPlot& chart) {
    // Walking backwards keeps the indices still to visit valid after a removal; items of other
    // kinds stay.
    for (int i = chart.itemCount() - 1; i >= 0; --i) {
        QCPAbstractItem* item = chart.item(i);
        if (qobject_cast<HoldBand*>(item) || qobject_cast<RateBreakStretch*>(item)) {
            chart.removeItem(item);
        }
    }
}

void add_break(QCustomPlot& chart, QVector<QPointF> points, double width_px) {
    auto* stretch = new RateBreakStretch(&chart, std::move(points), width_px);
    // The grid layer lies below the curves' main layer, so the stroke stays under the curve.
    stretch->setLayer(QStringLiteral("grid"));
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
    // The higher temperature sets the top edge. x is a ratio of the axis rect, 0 to 1, so the band
    // spans the full width at any zoom, while y follows the value axis.
    for (auto [pos, temp, ratio] :
         {std::tuple{topLeft, to_f, 0.0}, std::tuple{bottomRight, from_f, 1.0}}) {
        pos->setAxisRect(const_cast<QCPAxisRect*>(rect));
        pos->setAxes(x, y);
        pos->setTypeX(QCPItemPosition::ptAxisRectRatio);
        pos->setTypeY(QCPItemPosition::ptPlotCoords);
        pos->setCoords(ratio, temp);
    }
}

RateBreakStretch::RateBreakStretch(QCustomPlot* plot, QVector<QPointF> points, double width_px)
    : QCPAbstractItem(plot), points_(std::move(points)), width_(width_px) {
    setSelectable(false);
    setClipToAxisRect(true);
}

double RateBreakStretch::selectTest(const QPointF&, bool, QVariant*) const {
    // -1 tells the plot the item is never hit, so clicks pass through it.
    return -1;
}

void RateBreakStretch::draw(QCPPainter* painter) {
    const QCPAxis* x = parentPlot()->xAxis;
    const QCPAxis* y = parentPlot()->yAxis;
    painter->setPen(QPen(BREAK_COLOR, width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    QPolygonF run;
    auto flush = [&] {
        if (run.size() == 1) {
            run << run.front();  // a single reading still shows as a dot
        }
        painter->drawPolyline(run);
        run.clear();
    };
    double last_x = -qInf();
    for (const QPointF& p : points_) {
        // Where chart times go back (the repeated autumn hour) the curve starts again, and
        // so does its mark.
        if (!std::isfinite(p.y()) || p.x() < last_x) {
            flush();
        }
        last_x = p.x();
        if (std::isfinite(p.y())) {
            // Pixels come from the axes at each draw, so the mark follows zooming.
            run << QPointF(x->coordToPixel(p.x()), y->coordToPixel(p.y()));
        }
    }
    flush();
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
    for (const auto& stretch : overlay->breaks) {
        QVector<QPointF> points;
        points.reserve(int(stretch.size()));
        for (const auto& [time, value] : stretch) {
            points << QPointF(time.seconds(), value);
        }
        add_break(chart, std::move(points), pt_to_px(BREAK_WIDTH_PT));
    }
}

void copy_ht_overlay(const QCustomPlot& from, LineChart& to) {
    for (int i = 0; i < from.itemCount(); ++i) {
        QCPAbstractItem* item = from.item(i);
        if (auto* band = qobject_cast<HoldBand*>(item)) {
            auto* twin = new HoldBand(&to);
            twin->setLayer(band->layer()->name());
            // The positions are rebuilt on the copy's axes rather than taken from the item, whose
            // positions refer to the original chart's axes.
            twin->set_band(to.axisRect(), to.xAxis, to.yAxis, band->from_f(), band->to_f());
        } else if (auto* stretch = qobject_cast<RateBreakStretch*>(item)) {
            add_break(to, stretch->points(), stretch->width_px());
        }
    }
}

}  // namespace qx
