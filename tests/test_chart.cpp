/*
 * Exercises LineChart and ChartToolbar through Qt Test: each private slot builds a chart from
 * synthetic curves and checks the limits, ticks, pens, notes, hit tests, mouse zooming, toolbar or
 * pixels that result. Curves come from ramp, which samples a straight line once a minute, and from
 * dense_curves, which makes eight long wavy series with NaN gaps; a test passes them to
 * update_curves before reading anything back. Several tests draw the same chart two ways and
 * compare the images pixel by pixel. To do so they flip process-wide switches such as the
 * draw-ahead threshold or strip dashing, and restore the previous setting afterwards so later
 * tests are not affected.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart_items.h"
#include "chart/chart_toolbar.h"
#include "chart/curve_graph.h"
#include "chart/dashed_stroke.h"
#include "chart/line_chart.h"
#include "support/test_env.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;

namespace {

// Keys are read as Latin-1 and values as UTF-8. A key given twice is passed to set twice, so set
// decides which value is kept.
Preferences prefs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Preferences out;
    for (const auto& [k, v] : pairs) {
        out.set(QString::fromLatin1(k), QString::fromUtf8(v));
    }
    return out;
}

// One curve from start to end, a reading a minute, ramping from `low` to `high`.
CurveSeries ramp(ChartTime start, ChartTime end, double low, double high, int channel = 0,
                 bool tc = false) {
    std::vector<ChartTime> dts;
    std::vector<double> vals;
    const std::int64_t minute = 60 * ChartTime::US_PER_SECOND;
    // Whole minutes only, since integer division truncates. For example, 08:00 to 02:00 the next
    // day is 1080 minutes, giving points i = 0..1080, and the last one lands exactly on end.
    const std::int64_t n = (end - start) / minute;
    for (std::int64_t i = 0; i <= n; ++i) {
        dts.push_back(start + i * minute);
        // Value rises linearly, reaching high at i = n. The max with 1 keeps a span under a minute
        // from dividing by zero: start equal to end gives n = 0 and a single point at low.
        vals.push_back(low + (high - low) * double(i) / double(std::max<std::int64_t>(n, 1)));
    }
    // When the span is not a whole number of minutes, end is added with value high. For example,
    // 90 seconds gives points at 0 s (low), 60 s (high) and 90 s (high), so the curve is flat
    // after the last whole minute.
    if (dts.back() != end) {
        dts.push_back(end);
        vals.push_back(high);
    }
    return qx::test::series_of(dts, vals, channel, tc);
}

// Eight dense curves of 20,000 readings, solid and dashed, crossing each other, with gaps.
CurveMap dense_curves() {
    CurveMap curves;
    const ChartTime start = chart_time(2024, 5, 2, 8);
    for (int c = 0; c < 8; ++c) {
        std::vector<ChartTime> dts;
        std::vector<double> vals;
        for (int i = 0; i < 20000; ++i) {
            // One reading every 30 seconds, so 20,000 readings span 10,000 minutes, just under
            // seven days.
            dts.push_back(start + std::int64_t(i) * 30 * ChartTime::US_PER_SECOND);
            // The sine's period grows with c, so the curves drift apart and cross. The term i *
            // 7919 % 61 adds a jagged 0 to 60 on top. The product stays below about 1.6e8, well
            // inside int.
            const double wave = 600 + 400 * std::sin(i / (700.0 + 90 * c)) + (i * 7919 % 61);
            // Each curve gets NaN gaps at its own indices, since the remainder must equal that
            // curve's c.
            vals.push_back(i % 997 == c ? std::nan("") : wave);
        }
        // Curves 0 to 3 become "Ch 1".."Ch 4", drawn solid. Curves 4 to 7 become "TC 1".."TC 4"
        // with the tc flag set, which curve_styles_and_colours shows are drawn dashed.
        curves.set(QString(c < 4 ? "Ch %1" : "TC %1").arg(c % 4 + 1),
                   qx::test::series_of(dts, vals, c, c >= 4));
    }
    return curves;
}

// A single "Ch 1" ramp, by default rising from 100 to 1100.
CurveMap one_curve(ChartTime start, ChartTime end, double low = 100, double high = 1100) {
    CurveMap m;
    m.set("Ch 1", ramp(start, end, low, high));
    return m;
}

// Two flat lines, Ch 1 at 1000 °F and TC 1 at 500 °F, over one day.
CurveMap flat_pair() {
    CurveMap m;
    const ChartTime a = chart_time(2024, 5, 2, 8), b = chart_time(2024, 5, 3, 8);
    m.set("Ch 1", ramp(a, b, 1000, 1000, 0));
    m.set("TC 1", ramp(a, b, 500, 500, 0, true));
    return m;
}

// Drops empty tick labels, so the list holds only text actually printed on the axis.
QStringList visible_labels(QCPAxis* axis) {
    QStringList out;
    for (const QString& s : axis->tickVectorLabels()) {
        if (!s.isEmpty()) {
            out << s;
        }
    }
    return out;
}

QPointF to_pixel(const LineChart& chart, ChartTime t, double v) {
    // The time axis works in seconds, so the point's time is converted with seconds() before
    // mapping to pixels.
    return {chart.xAxis->coordToPixel(t.seconds()), chart.yAxis->coordToPixel(v)};
}

// LeftButton is always the button that changed, and `buttons` is what is still held; a release
// therefore passes NoButton. sendEvent delivers synchronously, so the chart's handlers have run
// before the call returns.
void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

// Qt Test runs each private slot as a test case. A slot ending in _data fills the table of rows
// for the slot of the same name, which reads each row with QFETCH.
class TestChart : public QObject {
    Q_OBJECT
private slots:
    void axes_of_an_update();
    void hidden_last_label_and_duplicate_end();
    void preferences_on_the_view();
    void zoomed_update();
    void empty_update_keeps_before_zoom_fields();
    void clear_empties_everything();
    void curve_styles_and_colours();
    void curves_drawn_ahead_look_the_same();
    void dashed_curves_in_strips_look_the_same_data();
    void dashed_curves_in_strips_look_the_same();
    void unchanged_curves_are_not_drawn_again();
    void a_reading_far_off_the_axis_is_drawn_at_once();
    void draw_note_at_view_bounds_data();
    void draw_note_at_view_bounds();
    void note_text_and_map();
    void clear_texts_keeps_markers();
    void hit_tests();
    void zoom_rectangle();
    void toolbar();
    void render_tick_cases();
};

void TestChart::axes_of_an_update() {
    LineChart chart;
    chart.resize(1000, 600);
    const ChartTime start = chart_time(2024, 5, 2, 8), end = chart_time(2024, 5, 3, 2);
    CurveMap curves;
    // Ch 1 stops an hour before end and Ch 2 starts half an hour after start, so the limits
    // checked below must come from the earliest start and the latest end across both curves.
    curves.set("Ch 1", ramp(start, end + -3600 * ChartTime::US_PER_SECOND, 0, 100));
    curves.set("Ch 2", ramp(start + 1800 * ChartTime::US_PER_SECOND, end, 500, 600, 1));
    chart.update_curves(curves);

    // Limits hold x as day numbers. Before any zoom, the unzoomed copy in before_zoom_limits
    // equals what is shown.
    const Limits limits = chart.get_limits();
    QCOMPARE(limits.x_from, start.day_number());
    QCOMPARE(limits.x_to, end.day_number());
    QCOMPARE(*chart.before_zoom_limits, limits);
    QCOMPARE(chart.major_xtick_day_numbers().size(), std::size_t(11));
    QCOMPARE(chart.xtick_label_rotation(), 0.0);
    QCOMPARE(chart.minor_xticks().front(), start + ChartTime::US_PER_SECOND);
    QCOMPARE(chart.before_zoom_yticks, chart.ytick_values());
    QVERIFY(!chart.ytick_values().empty());
    QCOMPARE(chart.curve_handles.keys(), (std::vector<QString>{"Ch 1", "Ch 2"}));
    QCOMPARE(chart.xAxis->grid()->visible(), true);
    QCOMPARE(chart.yAxis->grid()->visible(), true);
    QCOMPARE(chart.xAxis2->grid()->pen().style(), Qt::DashLine);

    // Tick vectors, labels and the axis rect layout are computed during replot, so these checks
    // need one first.
    chart.replot();
    // The plot area starts 12% of the widget height from the top: 72 px at a height of 600 and 60
    // px at 500.
    QCOMPARE(chart.axisRect()->top(), qRound(0.12 * 600));
    // The top axis prints dates. Over 08:00 to 02:00 the next day, it shows one label for each day
    // touched.
    QCOMPARE(visible_labels(chart.xAxis2), (QStringList{"02-May-2024", "03-May-2024"}));
    QVERIFY(chart.xAxis->tickLabelRotation() == 0);
    // The chart is never shown, so a resize alone does not reach its resize handler. Posted events
    // are flushed and a resize event is then delivered by hand before the second replot.
    chart.resize(800, 500);
    QApplication::sendPostedEvents();
    QResizeEvent resize(QSize(800, 500), QSize(1000, 600));
    QApplication::sendEvent(&chart, &resize);
    chart.replot();
    QCOMPARE(chart.axisRect()->top(), qRound(0.12 * 500));
}

void TestChart::hidden_last_label_and_duplicate_end() {
    LineChart chart;
    chart.resize(1000, 600);
    const ChartTime start = chart_time(2024, 5, 2, 8), end = chart_time(2024, 5, 3, 2);
    chart.update_curves(one_curve(start, end));
    chart.replot();
    QStringList labels = visible_labels(chart.xAxis);
    QCOMPARE(labels.size(), 10);
    QCOMPARE(labels.front(), QString("08:00"));
    QCOMPARE(labels.back(), QString("00:12"));

    // With a 2-hour grid over 08:00 to 02:00, the axis holds eleven tick positions but prints ten
    // labels. The last printed label is the end, 02:00.
    chart.update_curves(one_curve(start, end), std::nullopt,
                        prefs({{"settings_x_grid_hour", "2"}}));
    chart.replot();
    QCOMPARE(chart.xAxis->tickVector().size(), 11);
    labels = visible_labels(chart.xAxis);
    QCOMPARE(labels.back(), QString("02:00"));
    QCOMPARE(labels.size(), 10);
}

void TestChart::preferences_on_the_view() {
    LineChart chart;
    const ChartTime start = chart_time(2024, 5, 2, 8);
    chart.update_curves(one_curve(start, start + 77 * 3600 * ChartTime::US_PER_SECOND),
                        std::nullopt,
                        prefs({{"settings_x_grid_hour", "6"},
                               {"settings_y_grid", "100"},
                               {"settings_y_lim_bottom", "35.5"},
                               {"settings_y_lim_top", "400"}}));
    // The 77-hour span with a 6-hour grid is wide enough for the chart to tilt its labels. The
    // chart reports 30 degrees and the axis holds -30, the sign flipped.
    QCOMPARE(chart.major_xtick_day_numbers().size(), std::size_t(14));
    QCOMPARE(chart.xtick_label_rotation(), 30.0);
    QCOMPARE(chart.xAxis->tickLabelRotation(), -30.0);
    // Y ticks step by the 100 grid from the bottom limit taken down to a whole 35. They stop at
    // 335 because 435 would pass the top of 400, while the limits themselves keep 35.5 and 400.
    QCOMPARE(chart.ytick_values(), (std::vector<double>{35, 135, 235, 335}));
    QCOMPARE(chart.get_limits().y_from, 35.5);
    QCOMPARE(chart.get_limits().y_to, 400.0);

    // Every value unusable: the automatic behaviour for each key, and no hang.
    chart.update_curves(one_curve(start, start + 10 * ChartTime::US_PER_DAY), std::nullopt,
                        prefs({{"settings_x_grid_min", "1"},
                               {"settings_y_grid", "0.001"},
                               {"settings_y_lim_bottom", ""},
                               {"settings_y_lim_top", "hot"}}));
    // A one-minute grid over ten days would need 14,400 ticks. The count must stay within
    // MAX_MAJOR_XTICKS, and the test must return rather than hang.
    QVERIFY(chart.major_xtick_day_numbers().size() <= MAX_MAJOR_XTICKS);
    QCOMPARE(chart.xtick_label_rotation(), 90.0);
    const auto [top, bottom] =
        auto_top_bottom(one_curve(start, start + 10 * ChartTime::US_PER_DAY).get("Ch 1")->vals);
    // With both limits unusable, the range comes from auto_top_bottom over the curve's values,
    // widened by 60 below and 80 above.
    QCOMPARE(chart.get_limits().y_from, bottom - 60);
    QCOMPARE(chart.get_limits().y_to, top + 80);
}

void TestChart::zoomed_update() {
    LineChart chart;
    const ChartTime start = chart_time(2024, 5, 2, 8), end = chart_time(2024, 5, 3, 2);
    const Preferences settings = prefs({{"settings_x_grid_hour", "2"}, {"settings_y_grid", "100"}});
    chart.update_curves(one_curve(start, end), std::nullopt, settings);
    const Limits whole = *chart.before_zoom_limits;
    const auto whole_yticks = chart.before_zoom_yticks;

    // The zoom spans 12:00 to 17:00, five hours, with y from 300 to 700.
    const Zoom zoom{chart_time(2024, 5, 2, 12).day_number(),
                    chart_time(2024, 5, 2, 17).day_number(), 300, 700};
    chart.update_curves(one_curve(start, end), zoom, settings);
    const Limits shown = chart.get_limits();
    // Day numbers go through floating point conversions, so x is compared within a tolerance
    // rather than exactly.
    QVERIFY(qAbs(shown.x_from - zoom.x_from) < 1e-10 && qAbs(shown.x_to - zoom.x_to) < 1e-10);
    QCOMPARE(shown.y_from, 300.0);
    QCOMPARE(shown.y_to, 700.0);
    // Ten equal intervals over the zoom, automatic temperature ticks.
    QCOMPARE(chart.major_xticks().size(), std::size_t(11));
    QCOMPARE(chart.major_xticks()[1] - chart.major_xticks()[0], 30 * 60 * ChartTime::US_PER_SECOND);
    QVERIFY(chart.ytick_values() != (std::vector<double>{300, 400, 500, 600}));
    // The unzoomed view's ticks follow the preferences.
    QCOMPARE(chart.before_zoom_xticks_major.size(), std::size_t(11));
    QCOMPARE(chart.before_zoom_xticks_major[1] - chart.before_zoom_xticks_major[0],
             2 * 3600 * ChartTime::US_PER_SECOND);
    QCOMPARE(*chart.before_zoom_limits, whole);
    QCOMPARE(chart.before_zoom_yticks, whole_yticks);
}

void TestChart::empty_update_keeps_before_zoom_fields() {
    LineChart chart;
    const ChartTime start = chart_time(2024, 5, 2, 8), end = chart_time(2024, 5, 3, 2);
    chart.update_curves(one_curve(start, end));
    // The zoom is a tenth of a day wide, starting 0.1 day after the first reading.
    chart.update_curves(one_curve(start, end),
                        Zoom{start.day_number() + 0.1, start.day_number() + 0.2, 200, 600});
    const auto limits = chart.before_zoom_limits;
    const auto major = chart.before_zoom_xticks_major;
    const auto minor = chart.before_zoom_xticks_minor;
    const auto yticks = chart.before_zoom_yticks;
    // An empty update removes every curve but, unlike clear, keeps the unzoomed limits and ticks
    // and leaves both grids visible.
    chart.update_curves({});
    QVERIFY(chart.curve_handles.empty());
    QCOMPARE(chart.graphCount(), 0);
    QCOMPARE(chart.before_zoom_limits, limits);
    QCOMPARE(chart.before_zoom_xticks_major, major);
    QCOMPARE(chart.before_zoom_xticks_minor, minor);
    QCOMPARE(chart.before_zoom_yticks, yticks);
    QVERIFY(chart.xAxis->grid()->visible() && chart.yAxis->grid()->visible());
}

void TestChart::clear_empties_everything() {
    LineChart chart;
    const ChartTime start = chart_time(2024, 5, 2, 8), end = chart_time(2024, 5, 3, 2);
    chart.update_curves(one_curve(start, end));
    chart.draw_note(1, 1, "x", {start, 500});
    // The note adds three items, its text, marker and dot (see note_text_and_map). The curve is a
    // graph, so it does not count as an item.
    QCOMPARE(chart.itemCount(), 3);
    // Unlike an empty update, clear also drops the notes, the ticks and the grid lines. After a
    // replot, neither x axis has any tick.
    chart.clear();
    QCOMPARE(chart.graphCount(), 0);
    QCOMPARE(chart.itemCount(), 0);
    QVERIFY(chart.note_handles.empty());
    QVERIFY(chart.curve_handles.empty());
    QVERIFY(chart.major_xticks().empty());
    QVERIFY(chart.ytick_values().empty());
    QVERIFY(!chart.xAxis->grid()->visible() && !chart.yAxis->grid()->visible());
    chart.replot();
    QVERIFY(chart.xAxis->tickVector().isEmpty() && chart.xAxis2->tickVector().isEmpty());
}

void TestChart::curve_styles_and_colours() {
    // Default colours are looked up by index, and a string holding a number is accepted as that
    // index. Text that is not a number throws std::invalid_argument.
    QCOMPARE(LineChart::get_default_color(0), QString("#ff0303"));
    QCOMPARE(LineChart::get_default_color(5), QString("#fe890d"));
    QCOMPARE(LineChart::get_default_color(QString("5")), QString("#fe890d"));
    QCOMPARE(LineChart::get_default_color(23), QString("#a56f34"));
    QVERIFY_EXCEPTION_THROWN(LineChart::get_default_color(QString("Ch 1")), std::invalid_argument);

    LineChart chart;
    chart.update_curves(flat_pair());
    const QPen ch = chart.curve_handles.get("Ch 1")->curve_handle->pen();
    const QPen tc = chart.curve_handles.get("TC 1")->curve_handle->pen();
    // Pen widths are given in points and scaled by 100/72: 1.5 for solid channels and 1.0 for
    // dashed TC curves.
    QCOMPARE(ch.widthF(), 1.5 * 100 / 72);
    QCOMPARE(ch.style(), Qt::SolidLine);
    QCOMPARE(tc.widthF(), 1.0 * 100 / 72);
    QCOMPARE(tc.dashPattern(), (QVector<qreal>{3, 1, 1, 1}));
    QCOMPARE(tc.capStyle(), Qt::FlatCap);
    // TC 1 was built with channel 0, so it takes the colour at index 0.
    QCOMPARE(chart.curve_color("TC 1"), QString("#ff0303"));

    chart.set_curve_color("TC 1", "#00AA11");
    chart.set_curve_label("TC 1", "Nozzle");
    // The colour comes back in lower case whatever case was set. Relabelling changes only the
    // graph's name: curr_label keeps the curve key, and the dash pattern survives the colour
    // change.
    QCOMPARE(chart.curve_color("TC 1"), QString("#00aa11"));
    QCOMPARE(chart.curve_handles.get("TC 1")->curve_handle->name(), QString("Nozzle"));
    QCOMPARE(chart.curve_handles.get("TC 1")->curr_label, QString("TC 1"));
    QCOMPARE(chart.curve_handles.get("TC 1")->curve_handle->pen().dashPattern(),
             (QVector<qreal>{3, 1, 1, 1}));
}

// Dense curves drawn ahead on several threads look as drawn one by one: solid and dashed,
// crossing each other, with gaps. Only the rounding of blending may differ, by at most 3
// in a colour channel (where the halves' curves cross, drawing them in the wrong order
// differs by a hundred and more).
void TestChart::curves_drawn_ahead_look_the_same() {
    const CurveMap curves = dense_curves();
    LineChart chart;
    chart.resize(1000, 600);
    chart.show();  // no resize is pending that would have a grab replot the chart
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.update_curves(curves);
    // Sets the global draw-ahead threshold for one redraw and then restores it. The maximum size_t
    // means never draw ahead, and 0 means always.
    auto drawn = [&](std::size_t min_points) {
        const std::size_t before = LineChart::set_draw_ahead_min_points(min_points);
        chart.redraw();
        LineChart::set_draw_ahead_min_points(before);
        return chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage one_by_one = drawn(std::numeric_limits<std::size_t>::max());
    const int ahead_before = redraws_drawn_ahead();
    const QImage ahead = drawn(0);
    // Only the picture with a threshold of 0 may raise the draw-ahead counter, and by exactly one
    // redraw.
    QCOMPARE(redraws_drawn_ahead(), ahead_before + 1);
    QCOMPARE(ahead.size(), one_by_one.size());
    int worst = 0, differing = 0, inked = 0;
    for (int y = 0; y < ahead.height(); ++y) {
        for (int x = 0; x < ahead.width(); ++x) {
            // Per pixel, the largest difference across the three colour channels. `inked` counts
            // non-white pixels of the reference, so a blank plot cannot pass trivially.
            const QRgb a = ahead.pixel(x, y), b = one_by_one.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, d);
            differing += d > 0;
            inked += b != qRgb(255, 255, 255);
        }
    }
    QVERIFY2(worst <= 3,
             qPrintable(QString("%1 pixels differ, by up to %2").arg(differing).arg(worst)));
    QVERIFY(inked > 100000);  // the curves cover much of the plot
}

// Dense dashed curves are stroked a strip of columns at a time; the pixels are those of
// Qt's own stroke, on the screen, drawn ahead, zoomed, scaled, with readings far off the
// axis and with points far outside the plot (which Qt strokes itself).
void TestChart::dashed_curves_in_strips_look_the_same_data() {
    // `how` picks the setup of each row. `in_strips` says whether the strip stroker is expected to
    // run at all: it is expected not to run with a spike every 200 readings, or with a run
    // starting years before the view.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("in_strips");
    QTest::newRow("screen") << "screen" << true;
    QTest::newRow("drawn ahead") << "ahead" << true;
    QTest::newRow("zoomed") << "zoom" << true;
    QTest::newRow("image at twice the size") << "scaled" << true;
    QTest::newRow("readings far off the axis") << "spikes" << true;
    QTest::newRow("readings far off the axis all along") << "many spikes" << false;
    QTest::newRow("a reading far before the view") << "far" << false;
}

void TestChart::dashed_curves_in_strips_look_the_same() {
    QFETCH(QString, how);
    QFETCH(bool, in_strips);
    CurveMap curves = dense_curves();
    std::optional<Zoom> zoom;
    const ChartTime start = chart_time(2024, 5, 2, 8);
    if (how == "zoom") {
        zoom = Zoom{start.day_number() + 1, start.day_number() + 2.5, 300, 900};
    } else if (how == "spikes") {
        for (auto& [sid, series] : curves) {
            // Each curve gets one reading at 1e300 and one at -5e4, both far outside the plot's
            // range.
            series.vals[5000] = 1e300;
            series.vals[9000] = -5e4;
        }
    } else if (how == "many spikes") {
        for (auto& [sid, series] : curves) {
            // A spike every 200 readings from index 10 onwards, about a hundred per curve.
            for (std::size_t i = 10; i < series.vals.size(); i += 200) {
                series.vals[i] = 1e300;
            }
        }
    } else if (how == "far") {
        for (auto& [sid, series] : curves) {
            // A reading in 2004 is put at the front of every curve, with its value at index 0,
            // keeping dts and vals aligned.
            series.dts.insert(series.dts.begin(), chart_time(2004, 1, 1, 0));
            series.vals.insert(series.vals.begin(), 500);
            for (double& v : series.vals) {
                v = std::isnan(v) ? 600 : v;  // one run per curve, from the far reading on
            }
        }
        // The zoom starts a day before the dense data, so each run begins far to the left of the
        // view.
        zoom = Zoom{start.day_number() - 1, start.day_number() + 0.5, 300, 900};
    }
    LineChart chart;
    chart.resize(1000, 600);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    auto drawn = [&](bool strips) {
        // Both global switches are set for one picture and restored before returning. Each picture
        // is therefore taken under exactly the requested mode and leaves the process as it found
        // it.
        const bool before = set_dashes_in_strips(strips);
        const std::size_t ahead = LineChart::set_draw_ahead_min_points(
            how == "ahead" ? 0 : std::numeric_limits<std::size_t>::max());
        chart.clear(false);  // nothing drawn ahead is kept
        chart.update_curves(curves, zoom);
        QImage image;
        // The scaled row renders off screen at twice the pixel ratio instead of grabbing the
        // widget.
        if (how == "scaled") {
            image = chart.toPixmap(1000, 600, 2.0).toImage();
        } else {
            chart.redraw();
            image = chart.grab().toImage();
        }
        LineChart::set_draw_ahead_min_points(ahead);
        set_dashes_in_strips(before);
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    // Qt's own stroke is drawn first, as the reference. The strip counter is read between the two
    // pictures, so only the second picture can raise it.
    const QImage qt_stroke = drawn(false);
    const int stroked_before = lines_stroked_in_strips();
    const QImage in_strips_image = drawn(true);
    QCOMPARE(lines_stroked_in_strips() > stroked_before, in_strips);
    QCOMPARE(in_strips_image.size(), qt_stroke.size());
    int differing = 0, dashed = 0;
    // Pixels exactly of TC 1's colour in the reference count as dashes. More than 500 shows the
    // dashed curves were really drawn.
    const QRgb tc_colour = QColor(curves.find("TC 1")->second.color).rgb();
    for (int y = 0; y < qt_stroke.height(); ++y) {
        for (int x = 0; x < qt_stroke.width(); ++x) {
            differing += in_strips_image.pixel(x, y) != qt_stroke.pixel(x, y);
            dashed += qt_stroke.pixel(x, y) == tc_colour;
        }
    }
    QCOMPARE(differing, 0);
    QVERIFY2(dashed > 500, qPrintable(QString::number(dashed)));  // the dashes are there
}

// A redraw draws again only the groups of curves whose readings, looks or axes changed;
// the others are laid on as drawn before, and the chart looks as one drawn afresh.
void TestChart::unchanged_curves_are_not_drawn_again() {
    CurveMap curves = dense_curves();
    // Drawing ahead is forced for every redraw here; the previous threshold is restored at the end
    // of the test.
    const std::size_t min_points = LineChart::set_draw_ahead_min_points(0);
    auto shown = [](LineChart& chart) {
        chart.resize(1000, 600);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
    };
    auto picture = [](LineChart& chart) {
        chart.redraw();
        return chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Builds a new chart from the same readings, optionally greens one curve, and returns its
    // picture, so an incremental redraw can be compared with a full one.
    auto afresh = [&](const CurveMap& of, const QString& green) {
        LineChart fresh;
        shown(fresh);
        fresh.update_curves(of);
        if (!green.isEmpty()) {
            fresh.set_curve_color(green, "#00ff00");
        }
        return picture(fresh);
    };
    LineChart chart;
    shown(chart);
    int drawn = groups_drawn_ahead();
    chart.update_curves(curves);
    const QImage first = picture(chart);
    // The first picture draws eight groups, as many as there are curves.
    QCOMPARE(groups_drawn_ahead() - drawn, 8);
    // Resets `drawn` to the number of groups drawn by this one picture, so each check after it
    // sees only that redraw.
    auto redrawn = [&] {  // the picture; `drawn` tells how many groups were drawn
        drawn = groups_drawn_ahead();
        const QImage image = picture(chart);
        drawn = groups_drawn_ahead() - drawn;
        return image;
    };

    // Identical readings draw nothing new, and the picture must be identical to the first.
    chart.update_curves(curves);  // the same readings again
    QVERIFY(redrawn() == first);
    QCOMPARE(drawn, 0);
    chart.set_curve_color("TC 2", "#00ff00");
    // Changing one colour redraws a single group, and the result must equal a fresh chart with
    // that curve green.
    QVERIFY(redrawn() == afresh(curves, "TC 2"));
    QCOMPARE(drawn, 1);
    curves["Ch 2"].vals[5000] = 1500;  // only Ch 2 is drawn anew
    // After the update, TC 2 is made green again so the picture can be compared with
    // afresh(curves, "TC 2").
    chart.update_curves(curves, std::nullopt, Preferences{}, false);
    chart.set_curve_color("TC 2", "#00ff00");
    QVERIFY(redrawn() == afresh(curves, "TC 2"));
    QCOMPARE(drawn, 1);
    const QCPRange was = chart.yAxis->range();
    const QImage before_zoom = redrawn();
    // A new value range changes every group's pixels, so all eight are drawn again. Going back to
    // the old range must reuse the earlier images, drawing none.
    chart.yAxis->setRange(300, 1200);
    redrawn();
    QCOMPARE(drawn, 8);
    chart.yAxis->setRange(was);  // and back
    QVERIFY(redrawn() == before_zoom);
    QCOMPARE(drawn, 0);
    // Another range, and back: the readings and images of the update before are taken.
    chart.update_curves(one_curve(chart_time(2024, 5, 2, 8), chart_time(2024, 5, 3, 8)));
    chart.update_curves(curves, std::nullopt, Preferences{}, false);
    chart.set_curve_color("TC 2", "#00ff00");
    QVERIFY(redrawn() == before_zoom);
    QCOMPARE(drawn, 0);
    // A new size of the window draws the curves ahead as well.
    const int redraws = redraws_drawn_ahead();
    chart.resize(900, 550);
    QVERIFY(redraws_drawn_ahead() > redraws);
    // With no curves there is nothing to draw, yet the picture must differ from the first.
    chart.update_curves({});
    QVERIFY(redrawn() != first);
    QCOMPARE(drawn, 0);
    LineChart::set_draw_ahead_min_points(min_points);
}

// A damaged reading far off the value axis is drawn at once, as one farther still: the
// dashed line to it is not stroked at its full length. The report's image of the chart
// draws it as the screen does (its line overflowed there and was left out).
void TestChart::a_reading_far_off_the_axis_is_drawn_at_once() {
    auto chart_with = [](double far, LineChart& chart) {
        CurveMap curves = dense_curves();
        // Index 3000 of TC 2 gets the far value; TC 2 is one of the dashed curves.
        curves["TC 2"].vals[3000] = far;
        chart.resize(1000, 600);
        chart.update_curves(curves);
    };
    auto drawn = [&](double far) {
        LineChart chart;
        chart_with(far, chart);
        return chart.toPixmap(1000, 600).toImage();
    };
    auto image = [&](double far) {
        LineChart chart;
        chart_with(far, chart);
        return chart.get_chart_image();
    };
    // Two values far beyond any axis must give the same pixels.
    QVERIFY(drawn(1e308) == drawn(1e300));
    // The screen draws it where a reading a hundred axis heights above the axis lies.
    LineChart probe;
    // The probe chart carries the same far reading, so its y range is the one the far chart ends
    // with. The substitute reading is placed 100 axis heights above that range.
    chart_with(1e308, probe);
    const QCPRange range = probe.yAxis->range();
    QVERIFY(image(1e308) == image(range.upper + 100 * range.size()));
}

void TestChart::draw_note_at_view_bounds_data() {
    QTest::addColumn<qint64>("dt_us");  // from the view's start
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("drawn");
    const qint64 day = ChartTime::US_PER_DAY, sec = ChartTime::US_PER_SECOND;
    // View: 2 May 08:00 to 3 May 08:00, 200 to 1200 °F.
    QTest::newRow("x from") << qint64(0) << 700.0 << true;
    QTest::newRow("x to") << day << 700.0 << true;
    QTest::newRow("y from") << day / 2 << 200.0 << true;
    QTest::newRow("y to") << day / 2 << 1200.0 << true;
    QTest::newRow("corner") << day << 200.0 << true;
    QTest::newRow("a second before") << -sec << 700.0 << false;
    QTest::newRow("a second after") << day + sec << 700.0 << false;
    QTest::newRow("just below") << day / 2 << 199.99 << false;
    QTest::newRow("just above") << day / 2 << 1200.01 << false;
    QTest::newRow("no number") << day / 2 << qQNaN() << false;
    QTest::newRow("infinite") << day / 2 << qInf() << false;
}

void TestChart::draw_note_at_view_bounds() {
    QFETCH(qint64, dt_us);
    QFETCH(double, value);
    QFETCH(bool, drawn);
    LineChart chart;
    const ChartTime start = chart_time(2024, 5, 2, 8);
    chart.update_curves(flat_pair(), std::nullopt,
                        prefs({{"settings_y_lim_bottom", "200"}, {"settings_y_lim_top", "1200"}}));
    chart.draw_note(7, 1, "n", {start + dt_us, value});
    QCOMPARE(chart.note_handles.contains(7), drawn);
    // A drawn note adds its three items and is stored under id 7; a refused note adds nothing.
    QCOMPARE(chart.itemCount(), drawn ? 3 : 0);
}

void TestChart::note_text_and_map() {
    LineChart chart;
    chart.update_curves(flat_pair());
    const ChartTime at = chart_time(2024, 5, 2, 12);
    // Without its text, the label shows only the chart number, padded as "  3".
    chart.draw_note(30, 3, "Ramp start", {at, 1000}, false, QColor(191, 191, 0), false, false);
    QCOMPARE(chart.note_handles.get(30)->text->text(), QString("  3"));
    // Drawing id 30 again replaces the note instead of adding one, so note_handles still holds a
    // single entry.
    chart.draw_note(30, 3, "Ramp start", {at, 1000}, true, QColor(191, 191, 0), false, false);
    const LineChart::NoteHandle& note = *chart.note_handles.get(30);
    QCOMPARE(note.text->text(), QString("  3: Ramp start"));
    QCOMPARE(chart.note_handles.size(), std::size_t(1));
    QCOMPARE(note.chart_number, 3);
    // The marker is black and 6 pt across; the dot takes the given colour and is 3 pt across. The
    // text is 11 pt, Medium weight.
    QCOMPARE(note.marker->brush().color(), QColor(Qt::black));
    QCOMPARE(note.dot->brush().color(), QColor(191, 191, 0));
    QCOMPARE(static_cast<NoteMarker*>(note.marker)->diameter_px(), pt_to_px(6));
    QCOMPARE(static_cast<NoteMarker*>(note.dot)->diameter_px(), pt_to_px(3));
    QCOMPARE(note.text->font().pixelSize(), qRound(pt_to_px(11)));
    QCOMPARE(note.text->font().weight(), int(QFont::Medium));
    // Texts above markers, markers above curves, a later marker above an earlier one.
    QVERIFY(note.text->layer()->index() > note.marker->layer()->index());
    QVERIFY(note.marker->layer()->index() > chart.layer("main")->index());
    QVERIFY(note.dot->layer() == note.marker->layer());

    // A note without an id is added as the chart's last item but not kept in note_handles. Its dot
    // shares the layer of the earlier dots and is drawn after them.
    chart.draw_note(std::nullopt, 0, "", {at, 500}, false, QColor(255, 0, 0), true);
    QCOMPARE(chart.note_handles.size(), std::size_t(1));
    auto* temp_dot = qobject_cast<NoteMarker*>(chart.item(chart.itemCount() - 1));
    QVERIFY(temp_dot);
    QCOMPARE(temp_dot->brush().color(), QColor(255, 0, 0));
    const QList<QCPLayerable*> drawn = temp_dot->layer()->children();
    QVERIFY(drawn.indexOf(temp_dot) > drawn.indexOf(note.dot));
}

void TestChart::clear_texts_keeps_markers() {
    LineChart chart;
    chart.update_curves(flat_pair());
    for (int i = 0; i < 3; ++i) {
        // Three notes with text make nine items: text, marker and dot for each.
        chart.draw_note(10 + i, i + 1, "t", {chart_time(2024, 5, 2, 10 + i), 800}, true,
                        QColor(191, 191, 0), false, false);
    }
    // Removing one text by hand leaves eight items. clear_texts must pass over the missing text
    // and remove the other two, leaving six.
    chart.removeItem(chart.note_handles.get(11)->text);  // already gone: passed over
    chart.clear_texts();
    QCOMPARE(chart.itemCount(), 6);
    QCOMPARE(chart.note_handles.keys(), (std::vector<std::int64_t>{10, 11, 12}));
    for (const auto& [id, note] : chart.note_handles) {
        QVERIFY(!note.text);
        QVERIFY(chart.hasItem(note.marker) && chart.hasItem(note.dot));
    }
    // A second call has no texts left to remove and changes nothing.
    chart.clear_texts();
    QCOMPARE(chart.itemCount(), 6);
}

void TestChart::hit_tests() {
    LineChart chart;
    chart.resize(1000, 600);
    chart.update_curves(flat_pair());
    chart.replot();
    const ChartTime at = chart_time(2024, 5, 2, 14);
    // Notes 1 and 2 sit at the same spot, and the hits below return 1.
    chart.draw_note(1, 1, "", {at, 1000});
    chart.draw_note(2, 2, "", {at, 1000});
    const QPointF note = to_pixel(chart, at, 1000);
    // A note is hit 6.5 px to the right, and at (4.5, -4.5), about 6.4 px away, but not at 7.5 px.
    QCOMPARE(chart.note_at(note + QPointF(6.5, 0)), std::optional<std::int64_t>(1));
    QCOMPARE(chart.note_at(note + QPointF(0, -4.5) + QPointF(4.5, 0)),
             std::optional<std::int64_t>(1));
    QCOMPARE(chart.note_at(note + QPointF(7.5, 0)), std::nullopt);

    const auto any = [](const QString&) { return true; };
    const auto channels_only = [](const QString& sid) { return sid.startsWith("Ch"); };
    const QPointF tc = to_pixel(chart, chart_time(2024, 5, 2, 20), 500);
    // A curve is hit 2.5 px off its line but not 3.2 px off. The predicate limits which curve keys
    // may match, so TC 1 is skipped when only channels count.
    QCOMPARE(chart.curve_at(tc + QPointF(0, 2.5), any), std::optional<QString>("TC 1"));
    QCOMPARE(chart.curve_at(tc + QPointF(0, 3.2), any), std::nullopt);
    QCOMPARE(chart.curve_at(tc, channels_only), std::nullopt);
    QCOMPARE(chart.curve_at(to_pixel(chart, chart_time(2024, 5, 2, 20), 1000), channels_only),
             std::optional<QString>("Ch 1"));

    // Two curves under the press: the first drawn wins.
    CurveMap crossing = flat_pair();
    // Ch 2 lies on top of Ch 1 at 1000, so a press there touches both curves.
    crossing.set("Ch 2", ramp(chart_time(2024, 5, 2, 8), chart_time(2024, 5, 3, 8), 1000, 1000, 1));
    chart.update_curves(crossing);
    chart.replot();
    QCOMPARE(chart.curve_at(to_pixel(chart, chart_time(2024, 5, 2, 20), 1000), any),
             std::optional<QString>("Ch 1"));

    const QRect plot = chart.axisRect()->rect();
    QVERIFY(chart.in_plot_area(plot.center()));
    QVERIFY(!chart.in_plot_area(QPointF(plot.left() - 5, plot.center().y())));
    // A point 2 px left of the plot misses even at the height of a curve.
    QCOMPARE(chart.curve_at(QPointF(plot.left() - 2, to_pixel(chart, at, 1000).y()), any),
             std::nullopt);
    // Mapping to pixels and back must return the time within a second and the value within 1e-6.
    const auto [t, v] = chart.pixel_to_chart(to_pixel(chart, at, 750));
    QVERIFY(qAbs(t - at) < ChartTime::US_PER_SECOND);
    QVERIFY(qAbs(v - 750) < 1e-6);
}

void TestChart::zoom_rectangle() {
    LineChart chart;
    chart.resize(1000, 600);
    chart.update_curves(flat_pair());
    chart.replot();
    const Limits whole = chart.get_limits();
    QStringList order;
    connect(&chart, &LineChart::zoom_pressed, [&] { order << "zoom_pressed"; });
    connect(&chart, &LineChart::chart_pressed, [&] { order << "chart_pressed"; });
    connect(&chart, &LineChart::zoom_released, [&] { order << "zoom_released"; });
    const QPoint c = chart.axisRect()->rect().center();

    // Not in zoom mode: a press is only a press.
    send_mouse(&chart, QEvent::MouseButtonPress, c, Qt::LeftButton);
    send_mouse(&chart, QEvent::MouseButtonRelease, c, Qt::NoButton);
    // Outside zoom mode, a press and release emit only chart_pressed.
    QCOMPARE(order, QStringList{"chart_pressed"});

    order.clear();
    chart.set_zoom_mode(true);
    send_mouse(&chart, QEvent::MouseButtonPress, c, Qt::LeftButton);
    send_mouse(&chart, QEvent::MouseMove, c + QPoint(3, 3), Qt::LeftButton);
    send_mouse(&chart, QEvent::MouseButtonRelease, c + QPoint(3, 3), Qt::NoButton);
    // In zoom mode, a press emits zoom_pressed before chart_pressed, and the release emits
    // zoom_released. A 3-pixel drag leaves the limits unchanged.
    QCOMPARE(order, (QStringList{"zoom_pressed", "chart_pressed", "zoom_released"}));
    QCOMPARE(chart.get_limits(), whole);

    // The press pixel converted to seconds and divided by 86400 gives the day number the zoom must
    // start at.
    const double expected_from = chart.xAxis->pixelToCoord(c.x()) / 86400.0;
    send_mouse(&chart, QEvent::MouseButtonPress, c, Qt::LeftButton);
    send_mouse(&chart, QEvent::MouseMove, c + QPoint(100, 60), Qt::LeftButton);
    send_mouse(&chart, QEvent::MouseButtonRelease, c + QPoint(100, 60), Qt::NoButton);
    const Limits zoomed = chart.get_limits();
    QCOMPARE(zoomed.x_from, expected_from);
    // A 100 by 60 pixel drag must shrink both ranges below a third of the whole, and the top x
    // axis must follow the bottom one.
    QVERIFY(zoomed.x_to - zoomed.x_from < (whole.x_to - whole.x_from) / 3);
    QVERIFY(zoomed.y_to - zoomed.y_from < (whole.y_to - whole.y_from) / 3);
    QCOMPARE(chart.xAxis2->range(), chart.xAxis->range());

    chart.home();
    QCOMPARE(chart.get_limits(), whole);
}

void TestChart::toolbar() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* chart = new LineChart(&window);
    auto* bar = new ChartToolbar(chart, &window);
    layout->addWidget(bar);
    layout->addWidget(chart);
    window.resize(1000, 600);
    chart->update_curves(flat_pair());

    // findChildren returns the buttons in creation order; the name check below shows buttons[1] is
    // the zoom button.
    QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
    // The measuring cursors' toggle stays pressed while they are shown; the rest are plain.
    auto* cursors = bar->findChild<QToolButton*>("btn_chart_cursors");
    QVERIFY(cursors && cursors->isCheckable() && !cursors->isChecked());
    buttons.removeOne(cursors);
    QStringList names;
    for (QToolButton* b : buttons) {
        names << b->objectName();
        QVERIFY(!b->isCheckable());
    }
    QCOMPARE(names, (QStringList{"btn_chart_home", "btn_chart_zoom", "btn_chart_customize"}));
    QSignalSpy home(bar, &ChartToolbar::home_clicked);
    QSignalSpy zoom(bar, &ChartToolbar::zoom_clicked);
    QSignalSpy customize(bar, &ChartToolbar::customize_clicked);
    for (QToolButton* b : buttons) {
        b->click();
    }
    QCOMPARE(home.count() + zoom.count() + customize.count(), 3);
    QVERIFY(!buttons[1]->isDown() && !chart->zoom_mode());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* readout = bar->findChild<QLabel*>("label_chart_cursor");
    QVERIFY(readout);
    // Hovering over the plot fills the readout with the time under the mouse and the value in °F.
    // Moving to (2, 2), outside the plot, empties it.
    const QPointF at = to_pixel(*chart, chart_time(2024, 5, 2, 14, 30), 750);
    send_mouse(chart, QEvent::MouseMove, at.toPoint(), Qt::NoButton);
    QVERIFY2(readout->text().startsWith("x=2024-05-02 14:"), qPrintable(readout->text()));
    QVERIFY(readout->text().endsWith(" °F"));
    // Also saves a picture of the window with its toolbar for a person to inspect.
    QVERIFY(window.grab().save(qx::test::output_dir() + "/chart_with_toolbar.png"));
    send_mouse(chart, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    QVERIFY(readout->text().isEmpty());
}

void TestChart::render_tick_cases() {
    // Pictures of the tick edge cases, for a person to look at.
    struct Case {
        const char* file;
        ChartTime start;
        std::int64_t hours;
        Preferences settings;
    };
    const ChartTime may2 = chart_time(2024, 5, 2, 8);
    // Each case is drawn over the given number of hours from its start, with the given
    // preferences; the PNG file names describe the edge case shown.
    const Case cases[] = {
        {"ticks_default_18h.png", may2, 18, {}},
        {"ticks_2h_end_twice.png", may2, 18, prefs({{"settings_x_grid_hour", "2"}})},
        {"ticks_3d5h_6h_30deg.png", may2, 77, prefs({{"settings_x_grid_hour", "6"}})},
        {"ticks_26_labels.png", may2, 75, prefs({{"settings_x_grid_hour", "3"}})},
        {"ticks_1h_vertical.png", may2, 40, prefs({{"settings_x_grid_hour", "1"}})},
        {"ticks_ygrid_100.png", may2, 18,
         prefs({{"settings_y_grid", "100"},
                {"settings_y_lim_bottom", "35.5"},
                {"settings_y_lim_top", "400"}})},
    };
    for (const Case& c : cases) {
        LineChart chart;
        chart.resize(1000, 560);
        const ChartTime end = c.start + c.hours * 3600 * ChartTime::US_PER_SECOND;
        CurveMap curves = one_curve(c.start, end, 150, 1150);
        curves.set("TC 1", ramp(c.start, end, 120, 1100, 0, true));
        chart.update_curves(curves, std::nullopt, c.settings);
        // The only check is that the PNG could be saved in the output directory.
        QVERIFY(chart.grab().save(qx::test::output_dir() + "/" + c.file));
    }
}

// QTEST_MAIN supplies main, creating the application and running every slot of TestChart. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestChart)
#include "test_chart.moc"
