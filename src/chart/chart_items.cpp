/*
 * Implements the chart's tickers and custom items. FixedTicker and DateTicker pick ticks inside
 * the visible range, and DateTicker thins its ticks by the axis length and the measured width of a
 * date. AnchoredCircle, NoteMarker and OutlinedText are placed in plot coordinates but sized in
 * pixels, and OutlinedText keeps its glyph outline until its text or font changes. ImageLegend
 * builds the legend box of exported images; its layout() feeds drawn_labels, box and draw, so all
 * three agree on column widths and cut labels.
 */
#include "chart/chart_items.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/line_chart.h"

namespace qx {

void FixedTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                           QVector<double>& ticks, QVector<double>* subTicks,
                           QVector<QString>* tickLabels) {
    ticks.clear();
    if (subTicks) {
        subTicks->clear();
    }
    if (tickLabels) {
        tickLabels->clear();
    }
    // A tick on a view edge must survive the rounding of the range's ends.
    const double slack = range.size() * 1e-9;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double p = positions[i];
        if (p < range.lower - slack || p > range.upper + slack) {
            continue;
        }
        ticks.push_back(p);
        if (tickLabels) {
            // A position without a label gets an empty one; sub ticks are never produced.
            tickLabels->push_back(i < labels.size() ? labels[i] : QString());
        }
    }
}

namespace {
// Much closer than this, dashed grid lines run into a grey band.
constexpr double MIN_DATE_GRID_GAP_PX = 10;

// Keeping every n-th of `count` items leaves no more than `fit` of them.
std::size_t every_nth(std::size_t count, double fit) {
    // Example: 25 items with room for 7.6 gives whole 7 and n = (25 + 6) / 7 = 4, keeping items 0,
    // 4, …, 24, seven in all. A fit below 1 still counts as 1.
    const auto whole = static_cast<std::size_t>(std::max(1.0, std::floor(fit)));
    return count <= whole ? 1 : (count + whole - 1) / whole;
}
}  // namespace

// Dates differ in width only by their month's name (digits share one width) and the
// year's digits, which the latest date has the most of.
double DateTicker::label_room(ChartTime latest) const {
    // Every month's first day is measured in the year of the latest date; half a font height is
    // added as the gap between labels.
    const QFontMetricsF fm(font);
    const QDate last = latest.to_qdatetime().date();
    double widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const ChartTime sample = ChartTime::from_wall_clock(
            QDateTime(QDate(last.year(), month, 1), QTime(0, 0), Qt::UTC));
        widest = std::max(widest, fm.horizontalAdvance(sample.format(FORMAT)));
    }
    return widest + fm.height() / 2;
}

void DateTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                          QVector<double>* subTicks, QVector<QString>* tickLabels) {
    ticks.clear();
    if (subTicks) {
        subTicks->clear();
    }
    if (tickLabels) {
        tickLabels->clear();
    }
    const double slack = range.size() * 1e-9;
    std::vector<ChartTime> in_view;
    for (const ChartTime& t : times) {
        if (t.seconds() >= range.lower - slack && t.seconds() <= range.upper + slack) {
            in_view.push_back(t);
        }
    }
    // With no axis length yet (room_px 0) every time in view is ticked and labelled.
    std::size_t tick_every = 1, label_every = 1;
    if (room_px > 0 && !in_view.empty()) {
        tick_every = every_nth(in_view.size(), room_px / MIN_DATE_GRID_GAP_PX);
        label_every = every_nth(in_view.size(), room_px / label_room(in_view.back()));
        // Rounded up to a multiple of tick_every so each labelled index is a kept tick: tick_every
        // 3 and label_every 4 give 6, labelling indexes 0, 6, 12.
        label_every = (label_every + tick_every - 1) / tick_every * tick_every;
    }
    for (std::size_t i = 0; i < in_view.size(); i += tick_every) {
        ticks.push_back(in_view[i].seconds());
        if (tickLabels) {
            tickLabels->push_back(i % label_every == 0 ? in_view[i].format(FORMAT) : QString());
        }
    }
}

AnchoredCircle::AnchoredCircle(QCustomPlot* plot, double diameter_px)
    : QCPItemEllipse(plot),
      anchor(createPosition(QStringLiteral("anchor"))),
      diameter_(diameter_px) {
    // The anchor follows the data, while the corners below are pixel offsets from it, so the
    // circle keeps its size at any zoom.
    anchor->setType(QCPItemPosition::ptPlotCoords);
    const double r = diameter_px / 2;
    for (auto [pos, sign] : {std::pair{topLeft, -1.0}, std::pair{bottomRight, 1.0}}) {
        pos->setType(QCPItemPosition::ptAbsolute);
        pos->setParentAnchor(anchor);
        // For a diameter of 8 the corners sit at (-4, -4) and (4, 4) around the anchor.
        pos->setCoords(sign * r, sign * r);
    }
}

NoteMarker::NoteMarker(QCustomPlot* plot, double diameter_px, const QColor& color)
    : AnchoredCircle(plot, diameter_px) {
    setPen(Qt::NoPen);
    // Filled without an outline; not selectable, so clicks do not select it.
    setBrush(color);
    setSelectable(false);
}

OutlinedText::OutlinedText(QCustomPlot* plot, double halo_px) : QCPItemText(plot), halo_(halo_px) {
    position->setType(QCPItemPosition::ptPlotCoords);
    setSelectable(false);
    // May draw into the margins outside the axis rect.
    setClipToAxisRect(false);
}

double OutlinedText::line_spacing() const {
    return QFontMetricsF(font()).lineSpacing();
}

const QPainterPath& OutlinedText::outline() const {
    // Reused only while both the text and the font match those it was built from.
    if (outline_made_ && outline_text_ == text() && outline_font_ == font()) {
        return outline_;
    }
    QPainterPath path;
    // A note may span lines: each line below the one before, the first on the baseline.
    const double line_height = line_spacing();
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // addText places each line's baseline at its y, so the first line sits on the baseline at
        // 0.
        path.addText(QPointF(0, i * line_height), font(), lines[i]);
    }
    outline_ = path;
    outline_text_ = text();
    outline_font_ = font();
    outline_made_ = true;
    return outline_;
}

QRectF OutlinedText::ink_box() const {
    const QRectF glyphs = outline().boundingRect();
    // A text of blanks has no glyphs and gets a null box, not a halo around nothing.
    if (glyphs.isEmpty()) {
        return {};
    }
    return glyphs.adjusted(-halo_, -halo_, halo_, halo_);
}

QRectF OutlinedText::drawn_box() const {
    const QRectF box = ink_box();
    return box.isNull() ? box : box.translated(position->pixelPosition() + shift_);
}

void OutlinedText::draw(QCPPainter* painter) {
    const QPainterPath path = outline().translated(position->pixelPosition() + shift_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A light box under the halo keeps curves that cross the text from running through it.
    painter->setPen(Qt::NoPen);
    painter->setBrush(TEXT_BACKGROUND);
    // The box is painted first, then the wide white stroke, then the fill; the fill drawn last
    // covers the stroke's inner half, leaving halo_ of white outside the glyphs.
    painter->drawRect(drawn_box());
    // The halo is a stroke centred on the outline, so it reaches halo_px beyond the glyphs.
    painter->setPen(QPen(Qt::white, 2 * halo_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color());
    painter->drawPath(path);
}

ImageLegend::ImageLegend(QCustomPlot* plot, std::vector<Entry> entries, int columns, QFont font)
    : QCPLayerable(plot, QStringLiteral("legend")),
      entries_(std::move(entries)),
      columns_(std::max(1, columns)),
      font_(std::move(font)) {}

void ImageLegend::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(true);
}

namespace {
struct LegendMetrics {
    double em, pad, handle, handle_gap, col_gap, row_h, row_gap;
};
LegendMetrics legend_metrics(const QFont& font) {
    const QFontMetricsF fm(font);
    // The em is the pixel size when the font has one, else its height. With em 12: pad 6, handle
    // 24, handle gap 9.6, column gap 24, row gap 4.2.
    const double em = font.pixelSize() > 0 ? font.pixelSize() : fm.height();
    return {em, 0.5 * em, 2.0 * em, 0.8 * em, 2.0 * em, fm.height(), 0.35 * em};
}
}  // namespace

ImageLegend::Layout ImageLegend::layout() const {
    const LegendMetrics m = legend_metrics(font_);
    const QFontMetricsF fm(font_);
    Layout out;
    // No more columns than entries, so two entries with four columns make two columns.
    out.col_w.assign(std::min<std::size_t>(columns_, entries_.size()), 0.0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        out.labels.push_back(entries_[i].label);
        // Entries fill rows left to right: entry i goes to column i % columns_.
        auto& w = out.col_w[i % columns_];
        w = std::max(w, m.handle + m.handle_gap + fm.horizontalAdvance(entries_[i].label));
    }
    const auto n = double(out.col_w.size());
    double width = 2 * m.pad + std::max(0.0, n - 1) * m.col_gap;
    for (double w : out.col_w) {
        width += w;
    }
    // Leaves 1.5 em of the viewport for the margin and the drop shadow.
    const double room = mParentPlot->viewport().width() - 1.5 * m.em;
    if (width <= room || n == 0) {
        return out;
    }
    // Too wide for the image: the columns share its width evenly.
    const double col = (room - 2 * m.pad - (n - 1) * m.col_gap) / n;
    const double label_room = std::max(m.em, col - m.handle - m.handle_gap);
    for (double& w : out.col_w) {
        w = std::min(w, m.handle + m.handle_gap + label_room);
    }
    for (QString& label : out.labels) {
        // Labels longer than their room end in an ellipsis, so every curve keeps its entry.
        label = fm.elidedText(label, Qt::ElideRight, label_room);
    }
    return out;
}

std::vector<QString> ImageLegend::drawn_labels() const {
    return layout().labels;
}

QRectF ImageLegend::box() const {
    const LegendMetrics m = legend_metrics(font_);
    // Rounded up: 5 entries in 2 columns make 3 rows.
    const int rows = int((entries_.size() + columns_ - 1) / columns_);
    const std::vector<double> col_w = layout().col_w;
    double width = 2 * m.pad;
    for (std::size_t c = 0; c < col_w.size(); ++c) {
        width += col_w[c] + (c ? m.col_gap : 0);
    }
    const double height = 2 * m.pad + rows * m.row_h + std::max(0, rows - 1) * m.row_gap;
    const QRect vp = mParentPlot->viewport();
    const double margin = 0.5 * m.em;
    // The box stands half an em inside the lower left corner; a QRect's bottom is its last row,
    // hence the + 1.
    return QRectF(vp.left() + margin, vp.bottom() + 1 - margin - height, width, height);
}

void ImageLegend::draw(QCPPainter* painter) {
    if (entries_.empty()) {
        return;
    }
    const LegendMetrics m = legend_metrics(font_);
    const QFontMetricsF fm(font_);
    const QRectF frame = box();
    const double shadow = 0.4 * m.em;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 77));
    // The shadow is drawn first, so the frame covers it except the strip to the right and below.
    painter->drawRect(frame.translated(shadow, shadow));
    painter->setPen(QPen(QColor(204, 204, 204), pt_to_px(0.8)));
    painter->setBrush(Qt::white);
    painter->drawRect(frame);

    const Layout laid = layout();
    const std::vector<double>& col_w = laid.col_w;
    painter->setFont(font_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::size_t col = i % columns_;
        const std::size_t row = i / columns_;
        double x = frame.left() + m.pad;
        // A column starts after the widths and gaps of those left of it.
        for (std::size_t c = 0; c < col; ++c) {
            x += col_w[c] + m.col_gap;
        }
        const double top = frame.top() + m.pad + row * (m.row_h + m.row_gap);
        const double mid = top + m.row_h / 2;
        QPen pen = entries_[i].pen;
        // Flat caps end the sample line exactly one handle length long.
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        painter->drawLine(QPointF(x, mid), QPointF(x + m.handle, mid));
        painter->setPen(Qt::black);
        // The label's baseline lies one ascent below the row's top.
        painter->drawText(QPointF(x + m.handle + m.handle_gap, top + fm.ascent()), laid.labels[i]);
    }
}

}  // namespace qx
