#include <QComboBox>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/globals.h"
#include "app/legend_notes.h"
#include "app/widgets.h"
#include "chart/curve_graph.h"
#include "chart/curve_parts.h"
#include "chart/ht_overlay.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/local_time.h"
#include "support/app_fixture.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;
using qx::test::ScriptedUser;

Q_DECLARE_METATYPE(std::vector<std::int64_t>)

// Curves over the night the clocks go back an hour: their chart times go back at the change,
// and every reading of both passes of the repeated hour is drawn.

namespace {

constexpr std::int64_t US_PER_MINUTE = 60 * ChartTime::US_PER_SECOND;

// Readings every `step_s` seconds from 22:00 CEST on 25 October 2025 to `last` (CET),
// rising 1 °F a minute from 600 °F; as chart times, 02:00 to 02:59 come twice.
CurveSeries autumn_night(int step_s, ChartTime last) {
    const ChartTime start = chart_time(2025, 10, 25, 22);
    constexpr std::int64_t SUMMER_S = 5 * 3600;  // up to 03:00 CEST
    std::vector<ChartTime> dts;
    std::vector<double> vals;
    for (std::int64_t s = 0;; s += step_s) {
        const ChartTime t = start + (s < SUMMER_S ? s : s - 3600) * ChartTime::US_PER_SECOND;
        if (s >= SUMMER_S && t > last) {
            break;
        }
        dts.push_back(t);
        vals.push_back(600 + double(s) / 60);
    }
    return qx::test::series_of(dts, vals);
}

// A time back an hour after each of `count` stretches.
std::vector<std::int64_t> yearly(std::size_t count) {
    std::vector<std::int64_t> minutes;
    for (std::int64_t year = 0; year < std::int64_t(count); ++year) {
        minutes.insert(minutes.end(), {year * 1000, year * 1000 + 59, year * 1000});
    }
    return minutes;
}

bool neutral(const QColor& c) {
    return std::abs(c.red() - c.blue()) < 20 && std::abs(c.red() - c.green()) < 20;
}

std::vector<double> sorted_values(const std::vector<QCPGraph*>& graphs) {
    std::vector<double> out;
    for (const QCPGraph* graph : graphs) {
        for (const QCPGraphData& point : *graph->data()) {
            out.push_back(point.value);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool keys_ascend(const QCPGraph* graph) {
    const auto data = graph->data();
    return std::is_sorted(
        data->constBegin(), data->constEnd(),
        [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
}

// Whether a pixel of `color` lies within 3 pixels of `at`.
bool inked_near(const QImage& image, QPointF at, const QColor& color) {
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = image.pixelColor(qRound(at.x()) + dx, qRound(at.y()) + dy);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                60) {
                return true;
            }
        }
    }
    return false;
}

QPointF to_pixel(const LineChart& chart, ChartTime t, double v) {
    return {chart.xAxis->coordToPixel(t.seconds()), chart.yAxis->coordToPixel(v)};
}

}  // namespace

class TestClockChange : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void curve_parts_data() {
        QTest::addColumn<std::vector<std::int64_t>>("minutes");
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("in_reading_order");
        QTest::newRow("ascending") << std::vector<std::int64_t>{0, 1, 2, 3} << 1 << true;
        QTest::newRow("the same time twice") << std::vector<std::int64_t>{0, 1, 1, 2} << 1 << true;
        QTest::newRow("back once") << std::vector<std::int64_t>{0, 59, 0, 59, 60} << 2 << true;
        QTest::newRow("back at the last reading")
            << std::vector<std::int64_t>{0, 59, 1} << 2 << true;
        QTest::newRow("as many stretches as kept apart")
            << yearly(MAX_CURVE_PARTS - 1) << int(MAX_CURVE_PARTS) << true;
        QTest::newRow("one stretch more: sorted") << yearly(MAX_CURVE_PARTS) << 1 << false;
        std::vector<std::int64_t> damaged;
        for (std::int64_t i = 0; i < 100000; ++i) {
            damaged.push_back(i % 2 ? -i : i);
        }
        QTest::newRow("back at every other reading") << damaged << 1 << false;
    }

    // Each part's times ascend, and together the parts hold every reading once.
    void curve_parts() {
        QFETCH(std::vector<std::int64_t>, minutes);
        QFETCH(int, parts);
        QFETCH(bool, in_reading_order);
        std::vector<ChartTime> dts;
        std::vector<double> vals;
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            dts.push_back(ChartTime{minutes[i] * US_PER_MINUTE});
            vals.push_back(i == 1 ? qInf() : double(i));
        }
        const CurveSeries series = qx::test::series_of(dts, vals);
        const std::vector<CurvePart> made = qx::curve_parts(series);
        QCOMPARE(int(made.size()), parts);
        std::vector<double> keys, values;
        for (const CurvePart& part : made) {
            QVERIFY(std::is_sorted(
                part->constBegin(), part->constEnd(),
                [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; }));
            for (const QCPGraphData& point : *part) {
                keys.push_back(point.key);
                values.push_back(point.value);
            }
        }
        QCOMPARE(keys.size(), dts.size());
        QCOMPARE(
            std::count_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
            1L);
        QCOMPARE(same_readings(made, series), in_reading_order);
        if (in_reading_order) {
            for (std::size_t i = 0; i < dts.size(); ++i) {
                QCOMPARE(keys[i], dts[i].seconds());
            }
        }
    }

    // Over a long range, with many readings to a pixel, the second pass of the repeated hour
    // is drawn where it lies, not lumped into a step at its end.
    void a_dense_second_pass_is_drawn_in_place() {
        CurveMap curves;
        curves.set("Ch 1", autumn_night(5, chart_time(2025, 10, 26, 10)));
        LineChart chart;
        chart.resize(900, 600);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.update_curves(curves);
        const QImage image = chart.grab().toImage();
        const ChartTime half_past_two = chart_time(2025, 10, 26, 2, 30);
        const QColor red("#ff0303");
        QVERIFY(inked_near(image, to_pixel(chart, half_past_two, 870), red));
        QVERIFY(inked_near(image, to_pixel(chart, half_past_two, 930), red));
        QVERIFY(!inked_near(image, to_pixel(chart, chart_time(2025, 10, 26, 2, 59), 915), red));
        QCOMPARE(chart.curve_at(to_pixel(chart, half_past_two, 930), {}),
                 std::optional<QString>("Ch 1"));
    }

    // Drawn ahead on several threads, curves of several graphs look as drawn one by one.
    void curves_of_several_graphs_drawn_ahead_look_the_same() {
        CurveMap curves;
        curves.set("Ch 1", autumn_night(5, chart_time(2025, 10, 26, 10)));
        CurveSeries tc = autumn_night(5, chart_time(2025, 10, 26, 10));
        for (double& v : tc.vals) {
            v -= 40;
        }
        tc.style = LineStyle{0, {3, 1, 1, 1}};
        curves.set("TC 1", tc);
        LineChart chart;
        chart.resize(900, 600);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.update_curves(curves);
        QCOMPARE(chart.graphCount(), 4);
        auto drawn = [&](std::size_t min_points) {
            const std::size_t before = LineChart::set_draw_ahead_min_points(min_points);
            chart.redraw();
            LineChart::set_draw_ahead_min_points(before);
            return chart.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage one_by_one = drawn(std::numeric_limits<std::size_t>::max());
        const int ahead_before = redraws_drawn_ahead();
        const QImage ahead = drawn(0);
        QCOMPARE(redraws_drawn_ahead(), ahead_before + 1);
        int worst = 0;
        for (int y = 0; y < ahead.height(); ++y) {
            for (int x = 0; x < ahead.width(); ++x) {
                const QRgb a = ahead.pixel(x, y), b = one_by_one.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 3, qPrintable(QString("pixels differ by up to %1").arg(worst)));
    }

    // A mark over a stretch that crosses the change starts again where the curve does,
    // without a stroke back across the hour.
    void a_rate_break_mark_starts_again_at_the_change() {
        LineChart chart;
        chart.resize(900, 600);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        CurveMap curves;
        curves.set("Ch 1", autumn_night(60, chart_time(2025, 10, 26, 4)));
        chart.update_curves(curves);
        HtOverlay overlay;
        const CurveSeries& night = *curves.get("Ch 1");
        std::vector<std::pair<ChartTime, double>> stretch;
        for (std::size_t i = 0; i < night.dts.size(); ++i) {
            stretch.emplace_back(night.dts[i], night.vals[i]);
        }
        overlay.breaks.push_back(stretch);
        draw_ht_overlay(chart, overlay);
        chart.redraw();
        const QImage image = chart.grab().toImage();
        const QPointF marked = to_pixel(chart, chart_time(2025, 10, 25, 23), 660) + QPointF(0, -4);
        QVERIFY(!neutral(image.pixelColor(marked.toPoint())));
        // Where a stroke from 02:59 (899 °F) back to 02:00 (900 °F) would pass.
        const QPointF across = to_pixel(chart, chart_time(2025, 10, 26, 2, 30), 899.5);
        QVERIFY(neutral(image.pixelColor(across.toPoint())));
    }

    // The window's chart of a cycle ending in the repeated hour: the view reaches the latest
    // reading, the curve is drawn whole over graphs whose times ascend, it has one legend
    // row, a colour chosen there reaches all of it, and so does the report's image.
    // A note pressed on a curve in the repeated hour is stored at the instant of the run
    // pressed, which both runs are drawn at: the first run's, an hour early, was taken for
    // either, and fell before a range starting in the second run.
    void a_press_in_the_repeated_hour_is_the_run_pressed_data() {
        QTest::addColumn<int>("hour");         // the wall-clock time pressed, hh:30
        QTest::addColumn<double>("value");     // the temperature pressed
        QTest::addColumn<int>("from_minute");  // the range's start, minutes after 00:00 UTC
        QTest::addColumn<int>("utc_minute");   // the instant expected, as from_minute
        QTest::newRow("first run pressed") << 2 << 101.0 << 0 << 30;
        QTest::newRow("second run pressed") << 2 << 499.0 << 0 << 90;
        QTest::newRow("range starting in the second run") << 2 << 101.0 << 70 << 90;
        QTest::newRow("an hour that comes once") << 3 << 499.0 << 0 << 150;
    }
    void a_press_in_the_repeated_hour_is_the_run_pressed() {
        QFETCH(int, hour);
        QFETCH(double, value);
        QFETCH(int, from_minute);
        QFETCH(int, utc_minute);
        // Readings each minute from 00:00 to 03:00 UTC on 26 October 2025: 100 °F in the
        // first run of 02:00 to 02:59 (CEST), 500 °F from the second (CET) on.
        const double midnight =
            QDateTime(QDate(2025, 10, 26), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        CurveSeries curve;
        for (int m = 0; m <= 180; ++m) {
            const double ts = midnight + m * 60000.0;
            curve.dts.push_back(get_localdt_from_ts(ts));
            curve.dts_ORIG.push_back(ts);
            curve.vals.push_back(m < 60 ? 100 : 500);
        }
        const double at = press_instant(curve, chart_time(2025, 10, 26, hour, 30), value,
                                        midnight + from_minute * 60000.0, midnight + 3 * 3600000.0);
        QCOMPARE(at, midnight + utc_minute * 60000.0);
    }

    void the_window_charts_the_repeated_hour_whole() {
        if (qgetenv("TZ") != "Europe/Berlin") {
            QSKIP("the fixture's times are Berlin's change of daylight saving time");
        }
        cases_.enter();
        const double start = 1761422400000;            // 2025-10-25 20:00 UTC, 22:00 CEST
        const double end = start + 5.5 * 3600 * 1000;  // 01:30 UTC, 02:30 CET
        {
            DB db("10.0.0.60-DB.db");
            create_controller_schema(db, false, true);
            insert_serial_number(db, "SN-60");
            for (double t = start; t <= end; t += 60000) {
                insert_reading(db, 0, 0, 600 + (t - start) / 60000, t, t < end ? 1 : 0);
            }
        }
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.60");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        const CurveSeries& series = *CURRENT_POINTS_CACHE.get("Ch 1");
        QCOMPARE(series.dts.size(), std::size_t(331));
        const ChartTime latest = *std::max_element(series.dts.begin(), series.dts.end());
        QCOMPARE(latest.format("%H:%M"), QString("02:59"));
        QCOMPARE(CHART_HANDLE->get_limits().x_to, latest.day_number());
        QCOMPARE(CHART_HANDLE->before_zoom_limits->x_to, latest.day_number());

        QCOMPARE(CHART_HANDLE->curve_handles.size(), std::size_t(1));
        const LineChart::CurveHandle& handle = *CHART_HANDLE->curve_handles.get("Ch 1");
        QCOMPARE(handle.graphs().size(), std::size_t(2));
        std::vector<double> all = series.vals;
        std::sort(all.begin(), all.end());
        QCOMPARE(sorted_values(handle.graphs()), all);
        for (const QCPGraph* graph : handle.graphs()) {
            QVERIFY(keys_ascend(graph));
        }
        const QImage shown = CHART_HANDLE->grab().toImage();
        QVERIFY(inked_near(shown, to_pixel(*CHART_HANDLE, get_localdt_from_ts(end), 930),
                           QColor(CHART_HANDLE->curve_color("Ch 1"))));

        auto* legend = widget<QTableWidget>("table_legend");
        QCOMPARE(legend->rowCount(), 1);
        user.expect_color(QColor("#00aa55"));
        emit legend->itemClicked(legend->item(0, 0));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        for (const QCPGraph* graph : handle.graphs()) {
            QCOMPARE(graph->pen().color(), QColor("#00aa55"));
        }

        const auto copy = CHART_HANDLE->make_image_copy({45, 30}, 350, true, false);
        QCOMPARE(copy->curve_handles.size(), std::size_t(1));
        const std::vector<QCPGraph*> drawn = copy->curve_handles.get("Ch 1")->graphs();
        QCOMPARE(drawn.size(), std::size_t(2));
        QCOMPARE(sorted_values(drawn), all);
        for (const QCPGraph* graph : drawn) {
            QCOMPARE(graph->pen().color(), QColor("#00aa55"));
        }
        QCOMPARE(copy->image_legend()->entries().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestClockChange)
#include "test_clock_change.moc"
