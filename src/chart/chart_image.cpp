/*
 * Builds an offscreen copy of a line chart and renders it to SVG for printing. copy_into repeats
 * the axes, ticks, grids, curves, note items, overlay and cursors on a fresh LineChart.
 * make_image_copy then may draw the zoom frame and switch to the view from before the zoom, sizes
 * the copy, adds a legend and lays it out. get_chart_image paints that copy through an
 * OutlineDevice into an SVG generator scaled from chart pixels to points, then rewrites the root
 * element's size in points. print_geometry feeds both, so the copy's pixel size and the document's
 * point size come from one computation.
 */
#include <QBuffer>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <algorithm>

#include "chart/chart_cursors.h"
#include "chart/chart_items.h"
#include "chart/curve_graph.h"
#include "chart/ht_overlay.h"
#include "chart/line_chart.h"
#include "chart/svg_outline.h"
#include "store/logger.h"

namespace qx {

namespace {

// Also the SVG resolution below, so one unit of the view box is one point.
constexpr double POINTS_PER_INCH = 72;
constexpr double ZOOM_FRAME_PT = 1.5;

// The writer states the document size in millimetres; a print layout wants points.
QByteArray with_size_in_points(QByteArray svg, const QSizeF& pts) {
    static const QRegularExpression size_attrs(
        QStringLiteral("width=\"[^\"]*\" height=\"[^\"]*\""));
    // The first '>' after "<svg" closes the root element, so only its size is rewritten and no
    // width/height of inner elements is touched.
    const int head_end = svg.indexOf('>', svg.indexOf("<svg"));
    QString head = QString::fromUtf8(svg.left(head_end));
    // Three decimals: a width of 595.2756 points becomes width="595.276pt".
    head.replace(size_attrs, QStringLiteral("width=\"%1pt\" height=\"%2pt\"")
                                 .arg(QString::number(pts.width(), 'f', 3),
                                      QString::number(pts.height(), 'f', 3)));
    // Everything from the root element's '>' on is kept byte for byte.
    return head.toUtf8() + svg.mid(head_end);
}

}  // namespace

void LineChart::copy_into(LineChart& copy) const {
    copy.set_xticks(major_, minor_, rotation_);
    copy.set_yticks(fixed_yticks_);
    // The copy shows the same view as the chart; the zoom frame branch of make_image_copy may
    // override these ranges afterwards.
    copy.xAxis->setRange(xAxis->range());
    copy.yAxis->setRange(yAxis->range());
    // The copy's axes are distinct objects, so each is matched to the chart's axis by its type.
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        copy.axis_like(axis)->grid()->setVisible(axis->grid()->visible());
    }
    for (const auto& [sid, handle] : curve_handles) {
        CurveHandle twin{nullptr, handle.curr_label, {}};
        for (const QCPGraph* graph : handle.graphs()) {
            // Drawn as on the screen: a damaged reading far off the axis (1e308) is brought
            // near it there, where a plain graph's line would overflow and be left out.
            auto* drawn = new CurveGraph(copy.xAxis, copy.yAxis);
            // The first graph of a curve becomes its handle; every later one is marked as
            // continuing it and goes into more_graphs.
            drawn->continues_curve = twin.curve_handle != nullptr;
            drawn->setData(graph->data());
            drawn->setPen(graph->pen());
            drawn->setName(graph->name());
            drawn->setAntialiased(true);
            if (twin.curve_handle) {
                twin.more_graphs.push_back(drawn);
            } else {
                twin.curve_handle = drawn;
            }
        }
        copy.curve_handles.set(sid, std::move(twin));
    }
    // This loop copies only note markers and outlined texts; the overlay and cursor items come
    // from the two calls after it.
    for (int i = 0; i < itemCount(); ++i) {
        QCPAbstractItem* item = this->item(i);
        if (auto* marker = qobject_cast<NoteMarker*>(item)) {
            auto* twin = new NoteMarker(&copy, marker->diameter_px(), marker->brush().color());
            twin->anchor->setAxes(copy.xAxis, copy.yAxis);
            twin->anchor->setCoords(marker->anchor->coords());
            // Layers are matched by name, so the copy needs layers of the same names.
            twin->setLayer(marker->layer()->name());
        } else if (auto* text = qobject_cast<OutlinedText*>(item)) {
            auto* twin = new OutlinedText(&copy, text->halo_px());
            twin->position->setAxes(copy.xAxis, copy.yAxis);
            twin->position->setCoords(text->position->coords());
            twin->setFont(text->font());
            twin->setColor(text->color());
            twin->setText(text->text());
            twin->setLayer(text->layer()->name());
        }
    }
    copy_ht_overlay(*this, copy);
    copy_cursors(*this, copy);
}

QCPAxis* LineChart::axis_like(const QCPAxis* other) const {
    return axisRect()->axis(other->axisType());
}

void LineChart::add_legend(LineChart& copy) const {
    std::vector<ImageLegend::Entry> entries;
    std::vector<QString> drawn_labels;
    for (const auto& [sid, handle] : curve_handles) {
        // The entry shows the label the line carries now; the columns follow the labels
        // the curves were drawn with.
        entries.push_back({handle.curve_handle->pen(), handle.curve_handle->name()});
        drawn_labels.push_back(handle.curr_label);
    }
    const LegendGrid grid = legend_grid(drawn_labels);
    // grid.bottom is scaled by the copy's height: 0.15 on a 1000 px copy reserves 150 px below the
    // plot.
    copy.fixed_bottom_margin_ = qRound(grid.bottom * copy.height());
    copy.image_legend_ =
        new ImageLegend(&copy, std::move(entries), grid.columns, xAxis->tickLabelFont());
}

namespace {
struct PrintGeometry {
    QSize px;    // the copy's size at the chart's own resolution
    QSizeF pts;  // the document's size
};
// inches is print_size * CHART_DPI / print_dpi; px multiplies it by CHART_DPI and pts by 72. Both
// therefore keep one aspect ratio, and px / pts is CHART_DPI / 72 up to rounding, which the
// painter scale in get_chart_image undoes.
PrintGeometry print_geometry(QSizeF print_size, double print_dpi) {
    const double scale = print_dpi / CHART_DPI;
    const QSizeF inches(print_size.width() / scale, print_size.height() / scale);
    return {QSize(qRound(inches.width() * CHART_DPI), qRound(inches.height() * CHART_DPI)),
            QSizeF(inches.width() * POINTS_PER_INCH, inches.height() * POINTS_PER_INCH)};
}
}  // namespace

std::unique_ptr<LineChart> LineChart::make_image_copy(QSizeF print_size, double print_dpi,
                                                      bool legend, bool zoom_lens_rect) const {
    auto owned = std::make_unique<LineChart>();
    LineChart& copy = *owned;
    // The copy is resized and painted but never appears as a window.
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    // Copied first, so the zoom frame branch below can replace the ticks and view it set.
    copy_into(copy);

    if (zoom_lens_rect) {
        const Limits zoomed = get_limits();
        const QPen frame_pen(Qt::black, pt_to_px(ZOOM_FRAME_PT), Qt::DashLine, Qt::FlatCap);
        for (const auto& [a, b] :
             _get_rect_lines({zoomed.x_from, zoomed.x_to}, {zoomed.y_from, zoomed.y_to})) {
            auto* line = new QCPItemLine(&copy);
            line->setLayer(QStringLiteral("frame"));
            line->setPen(frame_pen);
            line->setSelectable(false);
            line->start->setAxes(copy.xAxis, copy.yAxis);
            line->end->setAxes(copy.xAxis, copy.yAxis);
            // The rectangle's corners come in day numbers; the copy's x axis counts seconds.
            line->start->setCoords(a.x() * 86400.0, a.y());
            line->end->setCoords(b.x() * 86400.0, b.y());
        }
        // Before any unzoomed view exists, the zoomed view itself is the best there is.
        const Limits whole = before_zoom_limits.value_or(zoomed);
        // Ticks from before the zoom are used only if any were recorded; otherwise the current
        // ones stay.
        const bool have_ticks = !before_zoom_xticks_major.empty();
        copy.set_xticks(have_ticks ? before_zoom_xticks_major : major_,
                        have_ticks ? before_zoom_xticks_minor : minor_, rotation_);
        copy.set_yticks(before_zoom_yticks.empty()
                            ? std::nullopt
                            : std::optional<std::vector<double>>(before_zoom_yticks));
        copy.set_x_view(ChartTime::from_day_number(whole.x_from),
                        ChartTime::from_day_number(whole.x_to));
        copy.yAxis->setRange(whole.y_from, whole.y_to);
    }

    const QSize px = print_geometry(print_size, print_dpi).px;
    copy.resize(px);
    copy.setViewport(QRect(QPoint(0, 0), px));
    // Set before add_legend and apply_layout, which lay the copy out for its new size.
    copy.top_at_088_ = false;
    // A chart without curves has no labels to choose the legend's columns by, and
    // nothing to list: it is drawn as an image without legend.
    if (legend && !curve_handles.empty()) {
        add_legend(copy);
    }
    // Runs after the legend is added so that the bottom margin it set takes effect.
    copy.apply_layout();
    return owned;
}

QByteArray LineChart::get_chart_image(QSizeF print_size, double print_dpi, bool legend,
                                      bool zoom_lens_rect) {
    debug(QStringLiteral("building chart image"));
    const auto [px, pts] = print_geometry(print_size, print_dpi);
    const std::unique_ptr<LineChart> copy =
        make_image_copy(print_size, print_dpi, legend, zoom_lens_rect);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        // Whole points here; with_size_in_points later writes the exact fractional size.
        generator.setSize(QSize(qCeil(pts.width()), qCeil(pts.height())));
        generator.setViewBox(QRectF(QPointF(0, 0), pts));
        generator.setResolution(qRound(POINTS_PER_INCH));
        generator.setTitle(QStringLiteral("Chart"));
        QPainter svg(&generator);
        // Maps the copy's pixel coordinates onto the point-sized view box, per axis.
        svg.scale(pts.width() / px.width(), pts.height() / px.height());
        OutlineDevice device(&svg, px, CHART_DPI);
        QCPPainter painter(&device);
        painter.setMode(QCPPainter::pmVectorized);
        // setMode sets one flag per call, so both vectorized and no-caching modes are on.
        painter.setMode(QCPPainter::pmNoCaching);
        copy->toPainter(&painter, px.width(), px.height());
        painter.end();
        svg.end();
    }
    debug(QStringLiteral("image finished"));
    return with_size_in_points(buffer.data(), pts);
}

}  // namespace qx
