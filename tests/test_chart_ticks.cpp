/*
 * Qt Test suite for the chart's scale helpers. calc_xticks turns grid preferences and a time range
 * into major and minor time ticks, widening intervals that would give too many. xtick_rotation_for
 * maps a tick count to a label angle. auto_top_bottom picks a range that ignores outlying
 * readings, and resolve_ylimits applies user bounds over it. calc_ygrid_ticks builds a user y grid
 * or declines it. Preferences come from "key=value" strings via prefs, and times are compared as
 * formatted strings, so each expectation reads as a clock time.
 */
#include <QtTest>

#include "chart/chart_scales.h"
#include "chart/line_chart.h"
#include "test_chart_fixture.h"

using namespace qx;
using qx::test::chart_time;

namespace {

// "key=value" pairs; a pair without "=" names a key whose value is empty.
Preferences prefs(const QStringList& pairs) {
    Preferences out;
    for (const QString& pair : pairs) {
        // The pair is split at the first '=', so a value may itself contain '='.
        const int eq = pair.indexOf('=');
        out.set(eq < 0 ? pair : pair.left(eq), eq < 0 ? QString() : pair.mid(eq + 1));
    }
    return out;
}

QStringList formatted(const std::vector<ChartTime>& times, const char* format) {
    QStringList out;
    for (const ChartTime& t : times) {
        // The strftime-style codes used here give "%d %H:%M"-style text such as "03 02:00".
        out << t.format(format);
    }
    return out;
}

QStringList hours(int day, std::initializer_list<const char*> hhmm) {
    QStringList out;
    for (const char* t : hhmm) {
        // The day is zero-padded to two digits: hours(3, {"02:00"}) gives "03 02:00".
        out << QStringLiteral("%1 %2").arg(day, 2, 10, QChar('0')).arg(t);
    }
    return out;
}

}  // namespace

// The declaration lets std::vector<double> serve as a QTest data column.
Q_DECLARE_METATYPE(std::vector<double>)

class TestChartTicks : public QObject {
    Q_OBJECT
private slots:
    void xticks_data();
    void xticks();
    void too_fine_interval_is_widened();
    void huge_spans_stay_bounded_data();
    void huge_spans_stay_bounded();
    void rotation_bands_data();
    void rotation_bands();
    void auto_range_data();
    void auto_range();
    void ylimits_data();
    void ylimits();
    void ygrid_data();
    void ygrid();
};

void TestChartTicks::xticks_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("major");  // "%d %H:%M"
    QTest::addColumn<QStringList>("minor");  // "%d %H:%M:%S"

    // The common range is 18 h, from May 2 08:00 to May 3 02:00.
    const QDateTime may2_0800(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC);
    const QDateTime may3_0200(QDate(2024, 5, 3), QTime(2, 0), Qt::UTC);
    // The minor ticks expected throughout are start + 1 s, then each midnight up to the first one
    // at or past the end.
    const QStringList one_midnight{"02 08:00:01", "03 00:00:00"};
    // 18 h in ten intervals is 1 h 48 min, giving 11 ticks from 08:00 to 02:00.
    QTest::newRow("default grid: ten equal intervals")
        << QStringList() << may2_0800 << may3_0200
        << hours(2, {"08:00", "09:48", "11:36", "13:24", "15:12", "17:00", "18:48", "20:36",
                     "22:24"}) +
               hours(3, {"00:12", "02:00"})
        << one_midnight;
    // A 2 h step lands exactly on the end, and the end is appended anyway, so 02:00 appears twice.
    QTest::newRow("2 h interval ending on the grid: end twice")
        << QStringList{"settings_x_grid_hour=2"} << may2_0800 << may3_0200
        << hours(2, {"08:00", "10:00", "12:00", "14:00", "16:00", "18:00", "20:00", "22:00"}) +
               hours(3, {"00:00", "02:00", "02:00"})
        << one_midnight;
    // The parts sum to a 7 h 30 min step: 08:00, 15:30 and 23:00, then the end. The next step,
    // 06:30, would pass it.
    QTest::newRow("days, hours and minutes add up")
        << QStringList{"settings_x_grid_day=0", "settings_x_grid_hour=7", "settings_x_grid_min=30"}
        << may2_0800 << may3_0200 << hours(2, {"08:00", "15:30", "23:00"}) + hours(3, {"02:00"})
        << one_midnight;
    // A one-day step keeps 08:00 on each day, then appends the 13:00 end. The minor midnights run
    // on to May 6, past the end.
    QTest::newRow("3 days 5 hours, midnights past the end")
        << QStringList{"settings_x_grid_day=1"} << may2_0800
        << QDateTime(QDate(2024, 5, 5), QTime(13, 0), Qt::UTC)
        << hours(2, {"08:00"}) + hours(3, {"08:00"}) + hours(4, {"08:00"}) +
               hours(5, {"08:00", "13:00"})
        << QStringList{"02 08:00:01", "03 00:00:00", "04 00:00:00", "05 00:00:00", "06 00:00:00"};
    QTest::newRow("interval longer than the range")
        << QStringList{"settings_x_grid_day=30"} << may2_0800 << may3_0200
        << hours(2, {"08:00"}) + hours(3, {"02:00"}) << one_midnight;
    // Values that are not whole non-negative numbers count as absent.
    for (const char* bad : {"abc", "-2", "1.5", "", " ", "1e12", "nan"}) {
        // Each bad value falls back to the default ten-interval grid.
        QTest::newRow(qPrintable(QStringLiteral("bad hour value '%1'").arg(bad)))
            << QStringList{QStringLiteral("settings_x_grid_hour=%1").arg(bad)} << may2_0800
            << may3_0200
            << hours(2, {"08:00", "09:48", "11:36", "13:24", "15:12", "17:00", "18:48", "20:36",
                         "22:24"}) +
                   hours(3, {"00:12", "02:00"})
            << one_midnight;
    }
    // "6.0" is read as 6 h. 02:00 is both the last step and the appended end, so it appears twice.
    QTest::newRow("whole value written as a decimal")
        << QStringList{"settings_x_grid_hour=6.0"} << may2_0800 << may3_0200
        << hours(2, {"08:00", "14:00", "20:00"}) + hours(3, {"02:00", "02:00"}) << one_midnight;
    // The 1000 s span gives 100 s steps. Shown to the minute, 23:59:59 + 100 s reads 00:01. Here
    // start + 1 s is itself midnight, so the minor list holds the same midnight twice.
    QTest::newRow("start a second before midnight")
        << QStringList() << QDateTime(QDate(2024, 5, 2), QTime(23, 59, 59), Qt::UTC)
        << QDateTime(QDate(2024, 5, 3), QTime(0, 16, 39), Qt::UTC)
        << hours(2, {"23:59"}) + hours(3, {"00:01", "00:03", "00:04", "00:06", "00:08", "00:09",
                                           "00:11", "00:13", "00:14", "00:16"})
        << QStringList{"03 00:00:00", "03 00:00:00"};
}

void TestChartTicks::xticks() {
    QFETCH(QStringList, settings);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, major);
    QFETCH(QStringList, minor);
    const auto [got_major, got_minor] = LineChart::calc_xticks(
        prefs(settings), ChartTime::from_wall_clock(start), ChartTime::from_wall_clock(end));
    QCOMPARE(formatted(got_major, "%d %H:%M"), major);
    QCOMPARE(formatted(got_minor, "%d %H:%M:%S"), minor);
    // Only the majors are checked for order here; the minor lists above can repeat a tick.
    QVERIFY(std::is_sorted(got_major.begin(), got_major.end()));
}

void TestChartTicks::too_fine_interval_is_widened() {
    // One minute over ten days would be 14,401 ticks.
    const ChartTime start = chart_time(2024, 5, 2, 8);
    const ChartTime end = start + 10 * ChartTime::US_PER_DAY;
    const auto major = LineChart::calc_xticks(prefs({"settings_x_grid_min=1"}), start, end).first;
    // The widened interval must still give between half the cap and the cap, a whole number of
    // minutes apart.
    QVERIFY(major.size() <= MAX_MAJOR_XTICKS);
    QVERIFY(major.size() > MAX_MAJOR_XTICKS / 2);
    QCOMPARE(major.front(), start);
    QCOMPARE(major.back(), end);
    const std::int64_t step = major[1] - major[0];
    QCOMPARE(step % (60 * ChartTime::US_PER_SECOND), std::int64_t(0));
    // The last gap is not checked: the appended end may come sooner than a full step.
    for (std::size_t i = 2; i + 1 < major.size(); ++i) {
        QCOMPARE(major[i] - major[i - 1], step);
    }
}

void TestChartTicks::huge_spans_stay_bounded_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("end_year");
    QTest::addColumn<bool>("every_day");
    // Each grid (default, 1 minute, 1 day) is tried over about 230 years and about 98,000 years.
    const QStringList grids[] = {{}, {"settings_x_grid_min=1"}, {"settings_x_grid_day=1"}};
    for (const QStringList& grid : grids) {
        const QString name = grid.isEmpty() ? QStringLiteral("default grid") : grid.front();
        QTest::addRow("%s to 2200", qPrintable(name)) << grid << 2200 << true;
        QTest::addRow("%s to 100000", qPrintable(name)) << grid << 100000 << false;
    }
}

void TestChartTicks::huge_spans_stay_bounded() {
    QFETCH(QStringList, settings);
    QFETCH(int, end_year);
    QFETCH(bool, every_day);
    const ChartTime start = chart_time(1970, 1, 1, 8), end = chart_time(end_year, 1, 1);
    const auto [major, minor] = LineChart::calc_xticks(prefs(settings), start, end);
    QVERIFY(major.size() <= MAX_MAJOR_XTICKS);
    QCOMPARE(major.front(), start);
    QCOMPARE(major.back(), end);
    QVERIFY(std::is_sorted(major.begin(), major.end()));
    QVERIFY(minor.size() <= MAX_MINOR_XTICKS);
    QVERIFY(std::is_sorted(minor.begin(), minor.end()));
    // The step is read from minor[1] to minor[2] because minor[0] is start + 1 s. Daily minors are
    // expected up to 2200 but coarsened for year 100000.
    const std::int64_t step = minor[2] - minor[1];
    QCOMPARE(step == ChartTime::US_PER_DAY, every_day);
    // The minor ticks must reach within one step of the end, leaving no uncovered stretch.
    QVERIFY(minor.back() + step > end);
}

void TestChartTicks::rotation_bands_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<double>("degrees");
    // The bands cover up to 13 ticks at 0°, 14 to 26 at 30°, and 27 or more at 90°.
    const std::pair<int, double> rows[] = {{1, 0},   {11, 0},  {13, 0},  {14, 30},
                                           {25, 30}, {26, 30}, {27, 90}, {200, 90}};
    for (const auto& [n, deg] : rows) {
        QTest::addRow("%d ticks", n) << n << deg;
    }
}

void TestChartTicks::rotation_bands() {
    QFETCH(int, ticks);
    QFETCH(double, degrees);
    QCOMPARE(xtick_rotation_for(std::size_t(ticks)), degrees);
}

void TestChartTicks::auto_range_data() {
    QTest::addColumn<std::vector<double>>("vals");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("all equal") << std::vector<double>(50, 1000.0) << 1000.0 << 1000.0;
    QTest::newRow("single reading") << std::vector<double>{742.5} << 742.5 << 742.5;
    // With 0 to 100 by 10, the top 80 and bottom 10 each sit one reading inside the extremes;
    // order does not matter, as the next row shows.
    QTest::newRow("0 to 100 by 10")
        << std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100} << 80.0 << 10.0;
    QTest::newRow("unsorted") << std::vector<double>{50, 100, 0, 70, 10, 90, 30, 20, 80, 60, 40}
                              << 80.0 << 10.0;
    // Ties at the quantile: the top is the largest reading strictly below it.
    QTest::newRow("plateau at the top")
        << std::vector<double>{100, 200, 1150, 1150, 1150, 1150, 1150, 1150, 1150, 1150} << 200.0
        << 200.0;
    // With two readings each side takes the other reading, so top 0 and bottom 100 come out
    // crossed.
    QTest::newRow("two readings") << std::vector<double>{0, 100} << 0.0 << 100.0;
    QTest::newRow("spike ignored")
        << std::vector<double>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 5000} << 19.0 << 11.0;
}

void TestChartTicks::auto_range() {
    QFETCH(std::vector<double>, vals);
    QFETCH(double, top);
    QFETCH(double, bottom);
    const auto [got_top, got_bottom] = auto_top_bottom(vals);
    QCOMPARE(got_top, top);
    QCOMPARE(got_bottom, bottom);
}

void TestChartTicks::ylimits_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    // Overall top 80 and bottom 10 throughout: automatic -50 to 160.
    QTest::newRow("automatic") << QStringList() << -50.0 << 160.0;
    QTest::newRow("top only") << QStringList{"settings_y_lim_top=1200"} << -50.0 << 1200.0;
    QTest::newRow("bottom only") << QStringList{"settings_y_lim_bottom=35.5"} << 35.5 << 160.0;
    QTest::newRow("both") << QStringList{"settings_y_lim_bottom=0", "settings_y_lim_top=1500"}
                          << 0.0 << 1500.0;
    // A key without a value counts as unset, so the automatic top stays.
    QTest::newRow("emptied top") << QStringList{"settings_y_lim_top"} << -50.0 << 160.0;
    QTest::newRow("text") << QStringList{"settings_y_lim_bottom=cold"} << -50.0 << 160.0;
    // 1e300 is rejected and the automatic top is used.
    QTest::newRow("absurd") << QStringList{"settings_y_lim_top=1e300"} << -50.0 << 160.0;
    // A top below the automatic bottom of -50 is dropped, leaving both limits automatic.
    QTest::newRow("top below the automatic bottom")
        << QStringList{"settings_y_lim_top=-100"} << -50.0 << 160.0;
    // When the given pair does not increase, both values are dropped, not just one.
    QTest::newRow("inverted pair")
        << QStringList{"settings_y_lim_bottom=500", "settings_y_lim_top=100"} << -50.0 << 160.0;
    QTest::newRow("equal pair") << QStringList{"settings_y_lim_bottom=100",
                                               "settings_y_lim_top=100"}
                                << -50.0 << 160.0;
}

void TestChartTicks::ylimits() {
    QFETCH(QStringList, settings);
    QFETCH(double, from);
    QFETCH(double, to);
    const auto [got_from, got_to] = resolve_ylimits(prefs(settings), 80, 10);
    QCOMPARE(got_from, from);
    QCOMPARE(got_to, to);
}

void TestChartTicks::ygrid_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<std::vector<double>>("ticks");  // empty: automatic
    QTest::newRow("100 from 35.5 to 400")
        << "100" << 35.5 << 400.0 << std::vector<double>{35, 135, 235, 335};
    QTest::newRow("truncation toward zero")
        << "50" << -50.7 << 160.0 << std::vector<double>{-50, 0, 50, 100, 150};
    // The end itself is excluded, so 300 does not appear.
    QTest::newRow("end excluded") << "100" << 0.0 << 300.0 << std::vector<double>{0, 100, 200};
    for (const char* bad : {"0", "-5", "2.5", "", "x"}) {
        // Each bad step returns no grid, and the chart falls back to automatic ticks.
        QTest::addRow("bad step '%s'", bad) << bad << 0.0 << 300.0 << std::vector<double>{};
    }
    // Where a step of 1 adds nothing to a double, the grid gives way to automatic ticks.
    QTest::newRow("near 1e17") << "1" << 1e17 - 60 << 1e17 + 80 << std::vector<double>{};
    QTest::newRow("near -1e17") << "10" << -1e17 - 60 << -1e17 + 80 << std::vector<double>{};
}

void TestChartTicks::ygrid() {
    QFETCH(QString, step);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(std::vector<double>, ticks);
    // An empty step still sets the key, to an empty string.
    const auto got = calc_ygrid_ticks(prefs({"settings_y_grid=" + step}), from, to);
    if (ticks.empty()) {
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        QCOMPARE(*got, ticks);
    }
    // A fine grid over a whole heat cycle is kept as asked.
    const auto fine = calc_ygrid_ticks(prefs({"settings_y_grid=5"}), 70, 2000);
    QVERIFY(fine && fine->size() == 386 && fine->at(1) == 75);
    // A step of 1 over a million would exceed the cap, so the count must be cut to between half
    // the cap and the cap.
    const auto capped = calc_ygrid_ticks(prefs({"settings_y_grid=1"}), 0, 1e6);
    QVERIFY(capped && capped->size() <= MAX_YTICKS && capped->size() > MAX_YTICKS / 2);
}

// The moc include is needed because TestChartTicks is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(TestChartTicks)
#include "test_chart_ticks.moc"
