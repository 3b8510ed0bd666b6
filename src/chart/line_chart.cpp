#include "chart/line_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "chart/chart_items.h"
#include "chart/curve_graph.h"
#include "store/parallel.h"

namespace qx {

namespace {

const char* const COLORS_HEX[] = {"ff0303", "0042ff", "1be7ba", "550081", "fefc00", "fe890d",
                                  "21bf00", "e45caf", "939596", "7ebff1", "106247", "4f2b05",
                                  "9c0000", "0000c3", "00ebff", "bd00ff", "ecce87", "f7a58b",
                                  "bfff81", "dbb8eb", "4f5055", "ecf0ff", "00781e", "a56f34"};

constexpr std::int64_t US_PER_MINUTE = 60 * ChartTime::US_PER_SECOND;
constexpr std::int64_t US_PER_HOUR = 60 * US_PER_MINUTE;
constexpr double SECONDS_PER_DAY = 86400.0;
// A view of a single instant still needs a width; it gets this much on each side.
constexpr std::int64_t SINGULAR_VIEW_HALF_US = 30 * US_PER_MINUTE;
// Curves without a single reading still need a view: an instant at the epoch.
constexpr std::pair<ChartTime, ChartTime> NO_READINGS_SPAN{ChartTime{0}, ChartTime{0}};
// A zoom rectangle smaller than this in either direction is taken for a click.
constexpr int MIN_ZOOM_RECT_PX = 5;

// From this many readings on (a day of a dozen curves), a redraw of the screen draws the
// curves ahead on several threads.
std::size_t draw_ahead_min_points = 20000;

const QColor GRID_COLOR(0xb0, 0xb0, 0xb0);

QFont chart_font(double pt, int weight = QFont::Normal) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(pt_to_px(pt)));
    font.setWeight(weight);
    return font;
}

std::vector<double> seconds_of(const std::vector<ChartTime>& times) {
    std::vector<double> out;
    out.reserve(times.size());
    for (const ChartTime& t : times) {
        out.push_back(t.seconds());
    }
    return out;
}

std::vector<QString> labels_of(const std::vector<ChartTime>& times, const char* format) {
    std::vector<QString> out;
    out.reserve(times.size());
    for (const ChartTime& t : times) {
        out.push_back(t.format(format));
    }
    return out;
}

std::vector<double> auto_ticks(QCPAxisTicker& ticker, double lo, double hi) {
    QVector<double> ticks;
    QVector<QString> labels;
    ticker.generate(QCPRange(lo, hi), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
    return std::vector<double>(ticks.begin(), ticks.end());
}

bool finite_at(const CurveSeries& series, std::size_t i) {
    return i < series.vals.size() && std::isfinite(series.vals[i]);
}

// The earliest and latest time of the curves' readings (of those with a finite value only,
// when asked); none without such readings. Every reading counts: a curve's times go back
// where the clocks do.
std::optional<std::pair<ChartTime, ChartTime>> time_span(const CurveMap& curves, bool finite_only) {
    std::optional<std::pair<ChartTime, ChartTime>> span;
    for (const auto& [sid, series] : curves) {
        for (std::size_t i = 0; i < series.dts.size(); ++i) {
            if (finite_only && !finite_at(series, i)) {
                continue;
            }
            const ChartTime t = series.dts[i];
            span = span ? std::pair{std::min(span->first, t), std::max(span->second, t)}
                        : std::pair{t, t};
        }
    }
    return span;
}

QPen curve_pen(const CurveSeries& series) {
    QPen pen(QColor(series.color), pt_to_px(series.thick));
    pen.setJoinStyle(Qt::BevelJoin);
    if (series.style.solid()) {
        pen.setCapStyle(Qt::SquareCap);
    } else {
        // Qt counts dash lengths in pen widths, as the series does; flat caps keep the
        // dots and gaps at their stated lengths.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(
            QVector<qreal>(series.style.pattern.begin(), series.style.pattern.end()));
        pen.setDashOffset(series.style.offset);
    }
    return pen;
}

}  // namespace

LineChart::LineChart(QWidget* parent)
    : QCustomPlot(parent),
      x_ticker_(new FixedTicker),
      y_fixed_ticker_(new FixedTicker),
      x2_ticker_(new DateTicker),
      y_auto_ticker_(new QCPAxisTicker) {
    setup_look();
    clear(false);
}

LineChart::~LineChart() {
    remove_items();
}

void LineChart::remove_items() {
    // The first item first: the plotting library looks an item up from the front of its
    // lists, so its own clearItems, last first, takes time growing with the square of the
    // items (thousands of notes).
    while (itemCount() > 0) {
        removeItem(item(0));
    }
    note_texts_ = 0;
    note_text_chars_ = 0;
}

void LineChart::setup_look() {
    setMouseTracking(true);
    setInteractions(QCP::Interactions());
    setPlottingHint(QCP::phImmediateRefresh, false);
    setPlottingHint(QCP::phFastPolylines, true);
    legend->setVisible(false);
    addLayer(QStringLiteral("frame"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    addLayer(QStringLiteral("notes"), layer(QStringLiteral("frame")), QCustomPlot::limAbove);
    addLayer(QStringLiteral("note_texts"), layer(QStringLiteral("notes")), QCustomPlot::limAbove);
    setCurrentLayer(QStringLiteral("main"));

    const QFont tick_font = chart_font(10);
    const QPen frame_pen(Qt::black, pt_to_px(0.8), Qt::SolidLine, Qt::SquareCap);
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->setVisible(true);
        axis->setBasePen(frame_pen);
        axis->setTickPen(frame_pen);
        axis->setTickLength(0, qRound(pt_to_px(3.5)));
        axis->setSubTicks(false);
        axis->setTickLabelFont(tick_font);
        axis->setTickLabelColor(Qt::black);
        axis->setTickLabelPadding(qRound(pt_to_px(3.5)));
        axis->setPadding(qRound(pt_to_px(4)));
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setNumberPrecision(6);
        axis->grid()->setPen(QPen(GRID_COLOR, pt_to_px(0.8)));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    yAxis2->setTicks(false);
    yAxis2->setTickLabels(false);
    xAxis2->grid()->setPen(QPen(GRID_COLOR, pt_to_px(0.8), Qt::DashLine, Qt::FlatCap));
    xAxis->setTicker(x_ticker_);
    xAxis2->setTicker(x2_ticker_);
    connect(xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), xAxis2,
            QOverload<const QCPRange&>::of(&QCPAxis::setRange));
    connect(yAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), yAxis2,
            QOverload<const QCPRange&>::of(&QCPAxis::setRange));

    selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 0, 0, 20));
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { zoom_rect_ = rect; });
}

std::pair<std::vector<ChartTime>, std::vector<ChartTime>> LineChart::calc_xticks(
    const Preferences& settings, ChartTime x_start, ChartTime x_end) {
    const std::int64_t interval_pref =
        pref_whole(settings, QStringLiteral("settings_x_grid_day")).value_or(0) *
            ChartTime::US_PER_DAY +
        pref_whole(settings, QStringLiteral("settings_x_grid_hour")).value_or(0) * US_PER_HOUR +
        pref_whole(settings, QStringLiteral("settings_x_grid_min")).value_or(0) * US_PER_MINUTE;
    const std::int64_t span = x_end - x_start;

    std::vector<ChartTime> major{x_start};
    if (interval_pref == 0) {
        for (int k = 1; k < 10; ++k) {
            major.push_back(x_start + std::llround(double(span) * k / 10.0));
        }
    } else if (span > 0) {
        std::int64_t interval = interval_pref;
        std::int64_t steps = span / interval;  // inner ticks k = 1 .. steps
        if (steps + 2 > std::int64_t(MAX_MAJOR_XTICKS)) {
            const std::int64_t room = std::int64_t(MAX_MAJOR_XTICKS) - 2;
            interval *= (steps + room - 1) / room;
            steps = span / interval;
        }
        for (std::int64_t k = 1; k <= steps; ++k) {
            major.push_back(x_start + k * interval);
        }
    }
    major.push_back(x_end);

    std::vector<ChartTime> minor{x_start + ChartTime::US_PER_SECOND};
    const std::int64_t days = std::max<std::int64_t>(span, 0) / ChartTime::US_PER_DAY + 1;
    // A midnight every day; over centuries, every few days.
    const std::int64_t room = std::int64_t(MAX_MINOR_XTICKS) - 1;
    const std::int64_t every = days <= room ? 1 : (days + room - 1) / room;
    const ChartTime first_midnight = x_start.start_of_day();
    for (std::int64_t d = every; d <= days; d += every) {
        minor.push_back(first_midnight + d * ChartTime::US_PER_DAY);
    }
    return {major, minor};
}

void LineChart::set_xticks(const std::vector<ChartTime>& major, const std::vector<ChartTime>& minor,
                           double rotation) {
    major_ = major;
    minor_ = minor;
    rotation_ = rotation;
    x_ticker_->positions = seconds_of(major);
    x_ticker_->labels = labels_of(major, "%H:%M");
    if (!x_ticker_->labels.empty()) {
        x_ticker_->labels.back().clear();
    }
    x2_ticker_->times = minor;
    // The plotting library turns clockwise; the labels turn counter-clockwise.
    xAxis->setTickLabelRotation(-rotation);
}

void LineChart::set_yticks(std::optional<std::vector<double>> fixed) {
    fixed_yticks_ = std::move(fixed);
    if (fixed_yticks_) {
        y_fixed_ticker_->positions = *fixed_yticks_;
        y_fixed_ticker_->labels.clear();
        for (double v : *fixed_yticks_) {
            y_fixed_ticker_->labels.push_back(QLocale::c().toString(v, 'g', 10));
        }
        yAxis->setTicker(y_fixed_ticker_);
    } else {
        yAxis->setTicker(y_auto_ticker_);
    }
}

void LineChart::set_x_view(ChartTime x1, ChartTime x2) {
    if (x2 <= x1) {
        x1 = x1 + -SINGULAR_VIEW_HALF_US;
        x2 = x2 + SINGULAR_VIEW_HALF_US;
    }
    xAxis->setRange(x1.seconds(), x2.seconds());
}

void LineChart::apply_layout() {
    QCPAxisRect* rect = axisRect();
    QCP::MarginSides sides = QCP::msAll;
    QMargins margins;
    if (top_at_088_) {
        sides &= ~QCP::msTop;
        margins.setTop(qRound(0.12 * height()));
    }
    if (fixed_bottom_margin_) {
        sides &= ~QCP::msBottom;
        margins.setBottom(*fixed_bottom_margin_);
    }
    rect->setAutoMargins(sides);
    rect->setMargins(margins);
    // Date labels are centred on their ticks, which can sit on the plot's left and right
    // edges: leave room for half a label there.
    const QFontMetricsF fm(xAxis2->tickLabelFont());
    const int half_date = qRound(fm.horizontalAdvance(QStringLiteral("00-May-0000")) / 2 + 4);
    rect->setMinimumMargins(QMargins(half_date, 8, half_date, 8));
}

void LineChart::update_curves(const CurveMap& by_sid, const std::optional<Zoom>& applied_zoom,
                              const Preferences& settings, bool redraw_now) {
    std::map<QString, DrawnCurve> before = std::move(drawn_curves_);
    std::map<QString, DrawnCurve> earlier = std::move(earlier_curves_);
    DrawnAhead drawn_ahead = std::move(drawn_ahead_);
    curve_handles.clear();
    clear(false);
    drawn_ahead_ = std::move(drawn_ahead);
    xAxis->grid()->setVisible(true);
    yAxis->grid()->setVisible(true);
    if (by_sid.empty()) {
        drawn_ahead_.clear();
        redraw();
        return;
    }

    const auto [x_start, x_end] =
        time_span(by_sid, true).value_or(time_span(by_sid, false).value_or(NO_READINGS_SPAN));
    ChartTime x1 = x_start, x2 = x_end;
    if (applied_zoom) {
        std::tie(before_zoom_xticks_major, before_zoom_xticks_minor) =
            calc_xticks(settings, x_start, x_end);
        x1 = ChartTime::from_day_number(applied_zoom->x_from);
        x2 = ChartTime::from_day_number(applied_zoom->x_to);
    }
    const auto [major, minor] = calc_xticks(applied_zoom ? Preferences{} : settings, x1, x2);
    set_xticks(major, minor, xtick_rotation_for(major.size()));
    xAxis2->grid()->setVisible(true);
    set_x_view(x1, x2);

    double top = -std::numeric_limits<double>::infinity();
    double bottom = std::numeric_limits<double>::infinity();
    bool as_before = by_sid.size() == before.size();
    // Readings of an update before are shared again; the others are made the plotting
    // library's data, curve by curve on two threads (on a long range, the most of an
    // update's work).
    std::vector<const CurveSeries*> series_of;
    std::vector<std::optional<DrawnCurve>> made;
    std::vector<std::size_t> fresh;
    for (const auto& [sid, series] : by_sid) {
        series_of.push_back(&series);
        made.emplace_back();
        for (const auto* update : {&before, &earlier}) {
            const auto was = update->find(sid);
            if (was != update->end() && same_readings(was->second.parts, series)) {
                made.back() = was->second;
                as_before = as_before && update == &before;
                break;
            }
        }
        if (!made.back()) {
            as_before = false;
            fresh.push_back(made.size() - 1);
        }
    }
    on_two_threads(fresh.size(), [&](std::size_t k) {
        const CurveSeries& series = *series_of[fresh[k]];
        const auto [curve_top, curve_bottom] = auto_top_bottom(series.vals);
        made[fresh[k]] = DrawnCurve{curve_parts(series), curve_top, curve_bottom};
    });
    std::size_t c = 0;
    for (const auto& [sid, series] : by_sid) {
        const DrawnCurve& drawn = drawn_curves_[sid] = *made[c++];
        CurveHandle handle{nullptr, series.label, {}};
        for (const CurvePart& part : drawn.parts) {
            auto* graph = new CurveGraph(xAxis, yAxis);
            graph->setData(part);
            graph->setName(series.label);
            graph->setPen(curve_pen(series));
            graph->setAntialiased(true);
            graph->setSelectable(QCP::stNone);
            if (handle.curve_handle) {
                graph->continues_curve = true;
                handle.more_graphs.push_back(graph);
            } else {
                handle.curve_handle = graph;
            }
        }
        curve_handles.set(sid, std::move(handle));
        top = std::max(top, drawn.top);
        bottom = std::min(bottom, drawn.bottom);
    }
    // The update before, unless this one has the same readings: going back to it shares
    // its readings again (a range and back, or the whole range after a detail).
    earlier_curves_ = as_before ? std::move(earlier) : std::move(before);
    std::size_t points = 0;
    std::vector<const QCPGraphDataContainer*> held;
    for (const auto& [sid, curve] : earlier_curves_) {
        for (const CurvePart& part : curve.parts) {
            points += std::size_t(part->size());
            held.push_back(part.data());
        }
    }
    if (points > EARLIER_MAX_POINTS) {
        earlier_curves_.clear();
        held.clear();
    }
    drawn_ahead_.keep_for(*this, held);

    auto [y_from, y_to] = resolve_ylimits(settings, top, bottom);
    // An axis spans no more than about 1e250 and needs ends that doubles tell apart;
    // readings that ask for more get the default range and run off it.
    if (!QCPRange::validRange(y_from, y_to)) {
        std::tie(y_from, y_to) = NO_READINGS_Y_RANGE;
    }
    auto grid_ticks = calc_ygrid_ticks(settings, y_from, y_to);
    // The unzoomed view of these curves, for Home and the zoom-locator image; a zoomed
    // update records it as well, so that a zoomed chart drawn straight after another one
    // never pairs its ticks with the other chart's limits.
    before_zoom_limits = Limits{x_start.day_number(), x_end.day_number(), y_from, y_to};
    before_zoom_yticks = grid_ticks ? *grid_ticks : auto_ticks(*y_auto_ticker_, y_from, y_to);
    if (applied_zoom) {
        set_yticks(std::nullopt);
        yAxis->setRange(applied_zoom->y_from, applied_zoom->y_to);
    } else {
        set_yticks(std::move(grid_ticks));
        yAxis->setRange(y_from, y_to);
    }
    apply_layout();
    if (redraw_now) {
        redraw();
    }
}

Limits LineChart::get_limits() const {
    const QCPRange x = xAxis->range();
    const QCPRange y = yAxis->range();
    return Limits{x.lower / SECONDS_PER_DAY, x.upper / SECONDS_PER_DAY, y.lower, y.upper};
}

void LineChart::clear(bool redraw) {
    clearGraphs();
    drawn_curves_.clear();
    earlier_curves_.clear();
    drawn_ahead_.clear();
    remove_items();
    curve_handles.clear();
    note_handles.clear();
    set_xticks({}, {}, 0);
    set_yticks(std::vector<double>{});
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->grid()->setVisible(false);
    }
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);
    apply_layout();
    if (redraw) {
        this->redraw();
    }
}

void LineChart::redraw() {
    drawing_ahead_ = true;
    replot(QCustomPlot::rpImmediateRefresh);
    drawing_ahead_ = false;
    forget_drawn_ahead(*this);
}

std::size_t LineChart::set_draw_ahead_min_points(std::size_t points) {
    return std::exchange(draw_ahead_min_points, points);
}

QString LineChart::get_default_color(int ch_db_id) {
    constexpr int n = int(std::size(COLORS_HEX));
    const int index = ((ch_db_id % n) + n) % n;
    return QStringLiteral("#") + QLatin1String(COLORS_HEX[index]);
}

QString LineChart::get_default_color(const QString& ch_db_id) {
    bool ok = false;
    const int index = ch_db_id.trimmed().toInt(&ok);
    if (!ok) {
        throw std::invalid_argument("not a channel index: " + ch_db_id.toStdString());
    }
    return get_default_color(index);
}

std::vector<double> LineChart::major_xtick_day_numbers() const {
    std::vector<double> out;
    out.reserve(major_.size());
    for (const ChartTime& t : major_) {
        out.push_back(t.day_number());
    }
    return out;
}

std::vector<double> LineChart::ytick_values() const {
    if (fixed_yticks_) {
        return *fixed_yticks_;
    }
    const QCPRange y = yAxis->range();
    return auto_ticks(*y_auto_ticker_, y.lower, y.upper);
}

double LineChart::xtick_label_rotation() const {
    return rotation_;
}

QString LineChart::curve_color(const QString& sid) const {
    const CurveHandle* h = curve_handles.get(sid);
    return h ? h->curve_handle->pen().color().name() : QString();
}

void LineChart::set_curve_color(const QString& sid, const QString& color) {
    if (CurveHandle* h = curve_handles.get(sid)) {
        for (QCPGraph* graph : h->graphs()) {
            QPen pen = graph->pen();
            pen.setColor(QColor(color));
            graph->setPen(pen);
        }
    }
}

void LineChart::set_curve_label(const QString& sid, const QString& label) {
    if (CurveHandle* h = curve_handles.get(sid)) {
        for (QCPGraph* graph : h->graphs()) {
            graph->setName(label);
        }
    }
}

bool LineChart::in_plot_area(const QPointF& pixel) const {
    return axisRect()->rect().contains(pixel.toPoint());
}

std::pair<ChartTime, double> LineChart::pixel_to_chart(const QPointF& pixel) const {
    return {ChartTime::from_seconds(xAxis->pixelToCoord(pixel.x())),
            yAxis->pixelToCoord(pixel.y())};
}

std::array<std::pair<QPointF, QPointF>, 4> LineChart::_get_rect_lines(std::pair<double, double> x,
                                                                      std::pair<double, double> y) {
    const auto [x0, x1] = x;
    const auto [y0, y1] = y;
    return {{{QPointF(x0, y0), QPointF(x0, y1)},
             {QPointF(x0, y1), QPointF(x1, y1)},
             {QPointF(x1, y0), QPointF(x1, y1)},
             {QPointF(x0, y0), QPointF(x1, y0)}}};
}

void LineChart::set_zoom_mode(bool on) {
    zoom_mode_ = on;
    setSelectionRectMode(on ? QCP::srmCustom : QCP::srmNone);
}

void LineChart::home(bool draw) {
    if (!before_zoom_limits) {
        return;
    }
    xAxis->setRange(before_zoom_limits->x_from * SECONDS_PER_DAY,
                    before_zoom_limits->x_to * SECONDS_PER_DAY);
    yAxis->setRange(before_zoom_limits->y_from, before_zoom_limits->y_to);
    if (draw) {
        redraw();
    }
}

void LineChart::apply_zoom_rect(const QRect& rect) {
    const QRect r = rect.normalized().intersected(axisRect()->rect());
    if (r.width() < MIN_ZOOM_RECT_PX || r.height() < MIN_ZOOM_RECT_PX) {
        return;
    }
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    yAxis->setRange(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    redraw();
}

void LineChart::mousePressEvent(QMouseEvent* event) {
    if (zoom_mode_ && event->button() == Qt::LeftButton) {
        zoom_press_active_ = true;
        zoom_rect_.reset();
        emit zoom_pressed();
    }
    QCustomPlot::mousePressEvent(event);
    emit chart_pressed(event);
}

void LineChart::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    if (zoom_press_active_ && event->button() == Qt::LeftButton) {
        zoom_press_active_ = false;
        if (zoom_rect_) {
            apply_zoom_rect(*zoom_rect_);
        }
        zoom_rect_.reset();
        emit zoom_released();
    }
}

void LineChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    if (in_plot_area(event->localPos()) && !curve_handles.empty()) {
        emit cursor_moved(pixel_to_chart(event->localPos()));
    } else {
        emit cursor_moved(std::nullopt);
    }
}

void LineChart::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    emit cursor_moved(std::nullopt);
}

void LineChart::updateLayout() {
    // The date labels are thinned to the plot's width, which the layout itself settles:
    // lay out with the width known so far, and again when it turned out different.
    const int known = axisRect()->width() > 0 ? axisRect()->width() : viewport().width();
    x2_ticker_->font = xAxis2->tickLabelFont();
    x2_ticker_->room_px = std::max(known, 1);
    QCustomPlot::updateLayout();
    if (axisRect()->width() != known) {
        x2_ticker_->room_px = std::max(axisRect()->width(), 1);
        QCustomPlot::updateLayout();
    }
    // Where note texts collide depends on the pixels: settle them at every layout, on the
    // screen and in an image copy alike.
    place_note_texts();
    if (drawing_ahead_) {
        draw_curves_ahead(*this, draw_ahead_min_points, &drawn_ahead_);
    }
}

void LineChart::resizeEvent(QResizeEvent* event) {
    if (top_at_088_) {
        axisRect()->setMargins(QMargins(0, qRound(0.12 * event->size().height()), 0, 0));
    }
    // The chart on the screen draws itself anew at the new size: its curves are drawn ahead
    // as at a redraw (an image copy draws them one by one).
    const bool ahead = std::exchange(drawing_ahead_, top_at_088_);
    QCustomPlot::resizeEvent(event);
    drawing_ahead_ = ahead;
    if (top_at_088_ && !ahead) {
        forget_drawn_ahead(*this);
    }
}

}  // namespace qx
