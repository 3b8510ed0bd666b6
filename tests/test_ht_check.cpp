#include <QtTest>
#include <cmath>

#include "report/ht_check.h"
#include "report/ht_check_settings.h"
#include "report/report_snapshot.h"
#include "store/reporttool_db.h"

using namespace qx;

// The heat-treatment check's computations on small synthetic cycles with known answers,
// logged every minute.

namespace {

constexpr double T0_MS = 1.7e12;  // any moment; the check counts elapsed time only
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A master that heats from 700 °F at `heat` °F per minute to 1,150 °F, holds there for
// `hold` minutes and cools at 10 °F per minute to 700 °F; one reading a minute.
std::vector<double> cycle(double heat, int hold, double peak = 1150) {
    std::vector<double> v;
    for (double t = 700; t < peak; t += heat) {
        v.push_back(t);
    }
    for (int i = 0; i <= hold; ++i) {
        v.push_back(peak);
    }
    for (double t = peak - 10; t >= 700; t -= 10) {
        v.push_back(t);
    }
    return v;
}

HtCurve curve(const QString& sid, bool control, const std::vector<double>& vals) {
    HtCurve c{sid, sid, control, {}, vals};
    for (std::size_t i = 0; i < vals.size(); ++i) {
        c.ts_ms.push_back(T0_MS + 60000.0 * double(i));
    }
    return c;
}

// The same curve with each reading logged `times` times.
HtCurve logged(const HtCurve& c, int times) {
    HtCurve out{c.sid, c.label, c.control, {}, {}};
    for (std::size_t i = 0; i < c.vals.size(); ++i) {
        for (int k = 0; k < times; ++k) {
            out.ts_ms.push_back(c.ts_ms[i]);
            out.vals.push_back(c.vals[i]);
        }
    }
    return out;
}

HtProcedure procedure() {
    HtProcedure p;
    p.hold_min_f = 1140;
    p.hold_max_f = 1160;
    p.hold_minutes = 100;
    p.heat_rate_max = 600;
    p.cool_rate_max = 600;
    return p;
}

const HtCriterion& row(const HtResult& r, int i) {
    return r.criteria.at(std::size_t(i));
}
enum Row { HEAT, COOL, HOLD, SPREAD, DROPOUTS, FLAT, RANGE };

}  // namespace

Q_DECLARE_METATYPE(std::vector<qx::HtCurve>)
Q_DECLARE_METATYPE(qx::HtVerdict)

class TestHtCheck : public QObject {
    Q_OBJECT

private slots:
    void preset_data() {
        QTest::addColumn<double>("thickness");
        QTest::addColumn<double>("hold_minutes");
        QTest::addColumn<double>("heat");
        QTest::addColumn<double>("cool");
        QTest::newRow("thin plate: 15 minutes at least") << 0.2 << 15.0 << 400.0 << 500.0;
        QTest::newRow("1/2 in") << 0.5 << 30.0 << 400.0 << 500.0;
        QTest::newRow("1.5 in") << 1.5 << 90.0 << 400 / 1.5 << 500 / 1.5;
        QTest::newRow("2 in") << 2.0 << 120.0 << 200.0 << 250.0;
        QTest::newRow("3 in: 2 h and 15 min per inch over 2")
            << 3.0 << 135.0 << 400 / 3.0 << 500 / 3.0;
    }
    void preset() {
        QFETCH(double, thickness);
        HtProcedure base;
        base.hold_max_f = 1175;
        base.spread_max = 100;
        const HtProcedure p = ht_preset_ucs56_p1(thickness, base);
        QCOMPARE(p.thickness_in, thickness);
        QCOMPARE(p.hold_min_f, 1100.0);
        QTEST(p.hold_minutes, "hold_minutes");
        QTEST(p.heat_rate_max, "heat");
        QTEST(p.cool_rate_max, "cool");
        QCOMPARE(p.hold_max_f, 1175.0);  // left as the user set them
        QCOMPARE(p.spread_max, 100.0);
        QCOMPARE(p.threshold_f, 800.0);
    }

    void check_data() {
        QTest::addColumn<std::vector<HtCurve>>("curves");
        QTest::addColumn<QString>("heat");
        QTest::addColumn<HtVerdict>("heat_verdict");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<HtVerdict>("hold_verdict");
        QTest::addColumn<QString>("spread");
        QTest::addColumn<HtVerdict>("spread_verdict");
        QTest::addColumn<QStringList>("faults");  // drop-outs, flat lines, out of range
        QTest::addColumn<bool>("passed");

        const auto P = HtVerdict::pass, F = HtVerdict::fail, N = HtVerdict::not_measured;
        // In the band from the 1,140 °F reading of the ramp to the hold's end: hold + 2 min.
        QTest::newRow("ramp exactly at the limit")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120))} << "600.0 °F/h" << P
            << "2 h 2 min" << P << "0 °F" << P << QStringList{"0", "0", "0"} << true;
        QTest::newRow("ramp just over the limit")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10.1, 120))} << "606.0 °F/h" << F
            << "2 h 2 min" << P << "0 °F" << P << QStringList{"0", "0", "0"} << false;

        std::vector<double> dip = cycle(10, 120);
        dip[45 + 30] = 1130;  // one minute out of the band, 30 minutes into the hold
        QTest::newRow("hold dips out of the band for a minute")
            << std::vector<HtCurve>{curve("Ch 1", true, dip)} << "600.0 °F/h" << P << "1 h 30 min"
            << F << "0 °F" << P << QStringList{"0", "0", "0"} << false;

        std::vector<double> tc = cycle(10, 120);
        for (double& v : tc) {
            v -= 20;
        }
        HtCurve dropped = curve("TC 1", false, tc);
        dropped.vals[100] = NaN;  // a gap of five minutes, two of them never logged
        dropped.vals[101] = NaN;
        dropped.vals[102] = NaN;
        dropped.ts_ms.erase(dropped.ts_ms.begin() + 103, dropped.ts_ms.begin() + 105);
        dropped.vals.erase(dropped.vals.begin() + 103, dropped.vals.begin() + 105);
        QTest::newRow("thermocouple drop-out")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)), dropped} << "600.0 °F/h"
            << P << "2 h 2 min" << P << "20 °F" << P << QStringList{"1", "0", "0"} << false;

        // A curve without numbers at the end of the record, or without any, drops out too.
        HtCurve dying = curve("TC 1", false, tc);
        std::fill(dying.vals.begin() + 100, dying.vals.end(), NaN);
        QTest::newRow("a thermocouple that stops giving numbers")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)), dying} << "600.0 °F/h" << P
            << "2 h 2 min" << P << "20 °F" << P << QStringList{"1", "0", "0"} << false;
        HtCurve dead = curve("TC 1", false, std::vector<double>(tc.size(), NaN));
        QTest::newRow("a thermocouple without a number")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)), dead} << "600.0 °F/h" << P
            << "2 h 2 min" << P << "0 °F" << P << QStringList{"1", "0", "0"} << false;
        HtCurve unlogged = curve("Ch 1", true, cycle(10, 120));
        unlogged.ts_ms.resize(45 + 121);  // nothing logged of the cool-down
        unlogged.vals.resize(45 + 121);
        QTest::newRow("a master not logged while a thermocouple cools")
            << std::vector<HtCurve>{unlogged, curve("TC 1", false, tc)} << "600.0 °F/h" << P
            << "2 h 1 min" << P << "20 °F" << P << QStringList{"1", "0", "0"} << false;

        std::vector<double> stuck = cycle(10, 120);
        for (std::size_t i = 45 + 121; i < 45 + 121 + 35; ++i) {
            stuck[i] = 1150;  // stays at the hold while the master cools for 35 minutes
        }
        QTest::newRow("flat line while the master cools")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)),
                                    curve("TC 1", false, stuck)}
            << "600.0 °F/h" << P << "2 h 2 min" << P << "10 °F" << P << QStringList{"0", "1", "0"}
            << false;

        std::vector<double> wide = cycle(10, 120);
        for (double& v : wide) {
            v -= 160;
        }
        wide[0] = 2600;
        QTest::newRow("spread too wide and a reading out of range")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)), curve("TC 1", false, wide)}
            << "600.0 °F/h" << P << "2 h 2 min" << P << "160 °F" << F << QStringList{"0", "0", "1"}
            << false;

        QTest::newRow("every reading logged twice")
            << std::vector<HtCurve>{logged(curve("Ch 1", true, cycle(10, 120)), 2),
                                    logged(curve("TC 1", false, tc), 2)}
            << "600.0 °F/h" << P << "2 h 2 min" << P << "20 °F" << P << QStringList{"0", "0", "0"}
            << true;

        // Logged every 15 minutes, a few ms late now and then: the steps themselves are the
        // rates (560 °F/h up from 900 °F, 600 °F/h down from 1,150 °F).
        HtCurve sparse = curve("Ch 1", true, {700, 900, 1040, 1150, 1150, 1150, 1150, 1000, 750});
        for (std::size_t i = 0; i < sparse.ts_ms.size(); ++i) {
            sparse.ts_ms[i] = T0_MS + 900000.0 * double(i) + (i % 2 ? 7 : 0);
        }
        QTest::newRow("logged every 15 minutes")
            << std::vector<HtCurve>{sparse} << "560.0 °F/h" << P << "45 min" << F << "0 °F" << P
            << QStringList{"0", "0", "0"} << false;

        // Values over or under a limit by less than the printed precision are printed with
        // enough of it to show so.
        std::vector<double> hair = cycle(10, 120);
        for (std::size_t i = 1; i < 46; ++i) {
            hair[i] = hair[i - 1] + 10.0007;
        }
        QTest::newRow("ramp a hair over the limit")
            << std::vector<HtCurve>{curve("Ch 1", true, hair)} << "600.04 °F/h" << F << "2 h 2 min"
            << P << "0 °F" << P << QStringList{"0", "0", "0"} << false;
        std::vector<double> near = cycle(10, 120);
        for (double& v : near) {
            v -= 150.4;
        }
        QTest::newRow("spread a fraction over the limit")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120)), curve("TC 1", false, near)}
            << "600.0 °F/h" << P << "2 h 2 min" << P << "150.4 °F" << F
            << QStringList{"0", "0", "0"} << false;
        HtCurve short_hold = curve("Ch 1", true, cycle(10, 97));
        for (std::size_t i = 45 + 50; i < short_hold.ts_ms.size(); ++i) {
            short_hold.ts_ms[i] += 36000;  // the hold lasts 99.6 minutes of the 100
        }
        QTest::newRow("hold a fraction of a minute short")
            << std::vector<HtCurve>{short_hold} << "600.0 °F/h" << P << "1 h 39.6 min" << F
            << "0 °F" << P << QStringList{"0", "0", "0"} << false;

        std::vector<double> brief = cycle(10, 120, 780);
        brief[20] = 810;  // one reading above the threshold
        QTest::newRow("one reading above the threshold")
            << std::vector<HtCurve>{curve("Ch 1", true, brief)} << "too briefly above 800 °F" << N
            << "never in the band" << F << "no hold" << N << QStringList{"0", "0", "0"} << false;

        QTest::newRow("cycle that never reaches the threshold")
            << std::vector<HtCurve>{curve("Ch 1", true, cycle(10, 120, 780))}
            << "never above 800 °F" << N << "never in the band" << F << "no hold" << N
            << QStringList{"0", "0", "0"} << false;
    }
    void check() {
        QFETCH(std::vector<HtCurve>, curves);
        const HtResult r = ht_check(curves, procedure());
        QCOMPARE(int(r.criteria.size()), 7);
        QTEST(row(r, HEAT).measured, "heat");
        QTEST(row(r, HEAT).verdict, "heat_verdict");
        QTEST(row(r, HOLD).measured, "hold");
        QTEST(row(r, HOLD).verdict, "hold_verdict");
        QTEST(row(r, SPREAD).measured, "spread");
        QTEST(row(r, SPREAD).verdict, "spread_verdict");
        QTEST(
            (QStringList{row(r, DROPOUTS).measured, row(r, FLAT).measured, row(r, RANGE).measured}),
            "faults");
        QTEST(r.passed(), "passed");
        // Cooling is 600 °F/h everywhere: at the limit.
        if (row(r, COOL).verdict != HtVerdict::not_measured) {
            QCOMPARE(row(r, COOL).measured, QString("600.0 °F/h"));
            QCOMPARE(row(r, COOL).verdict, HtVerdict::pass);
        }
        for (const HtCriterion& c : r.criteria) {
            if (c.verdict == HtVerdict::fail && !c.worst.isEmpty()) {
                QVERIFY2(c.place, qPrintable(c.name));
            }
        }
    }

    // A broken limit names its curve and the place of the rate it measures.
    void breaks_are_placed() {
        std::vector<double> fast = cycle(10, 120);
        for (std::size_t i = 10; i < 20; ++i) {
            fast[i] = fast[9] + 20 * double(i - 9);  // 1,200 °F/h from 800 °F on
        }
        for (std::size_t i = 20; i < fast.size(); ++i) {
            fast[i] = std::max(fast[i], fast[19]);
        }
        const HtResult r = ht_check(
            {curve("Ch 1", true, cycle(10, 120)), curve("TC 2", false, fast)}, procedure());
        const HtCriterion& heat = row(r, HEAT);
        QCOMPARE(heat.verdict, HtVerdict::fail);
        QCOMPARE(heat.worst, QString("TC 2"));
        QVERIFY(heat.place);
        QCOMPARE(heat.place->sid, QString("TC 2"));
        QCOMPARE(r.curves.at(1).heat_breaks.size(), std::size_t(1));
        QCOMPARE(r.curves.at(0).heat_breaks.size(), std::size_t(0));
        // The stretch spans the steep readings, from the window of its first rate over.
        const HtBreak& stretch = r.curves.at(1).heat_breaks.front();
        QVERIFY(stretch.from_ms < heat.place->ts_ms && heat.place->ts_ms <= stretch.to_ms);
        QVERIFY(stretch.from_ms >= T0_MS + 10 * 60000.0 - HT_RATE_WINDOW_S * 1000);
        QVERIFY(stretch.to_ms - stretch.from_ms >= HT_RATE_WINDOW_S * 1000 / 2);
        QVERIFY(heat.place->ts_ms > T0_MS + 10 * 60000.0);
        QVERIFY(heat.place->ts_ms <= T0_MS + 24 * 60000.0);

        // Of two breaks, the steeper later one is where the measured rate happened.
        std::vector<double> two;
        for (int i = 0; i < 10; ++i) {
            two.push_back(790 + i);
        }
        for (int i = 1; i <= 15; ++i) {
            two.push_back(799 + 10.5 * i);  // 630 °F/h
        }
        for (int i = 1; i <= 20; ++i) {
            two.push_back(956.5 + 0.4 * i);
        }
        for (int i = 1; i <= 15; ++i) {
            two.push_back(964.5 + 12 * i);  // 720 °F/h from minute 45
        }
        for (double t : cycle(10, 120)) {
            if (t >= 1150 || two.back() >= 1150) {
                two.push_back(t);
            }
        }
        const HtResult r2 = ht_check({curve("Ch 1", true, two)}, procedure());
        QCOMPARE(row(r2, HEAT).measured, QString("720.0 \u00b0F/h"));
        QVERIFY(r2.curves.at(0).heat_breaks.front().peak.ts_ms < T0_MS + 45 * 60000.0);
        QVERIFY(row(r2, HEAT).place->ts_ms >= T0_MS + 45 * 60000.0);
    }

    // Each fault row is placed at the first fault of its own kind on its worst curve.
    void faults_are_placed_by_kind() {
        std::vector<double> tc = cycle(10, 120);
        for (double& v : tc) {
            v -= 20;
        }
        HtCurve faulty = curve("TC 1", false, tc);
        faulty.vals[5] = 2600;  // out of range early, a drop-out an hour and a half later
        faulty.ts_ms.erase(faulty.ts_ms.begin() + 100, faulty.ts_ms.begin() + 105);
        faulty.vals.erase(faulty.vals.begin() + 100, faulty.vals.begin() + 105);
        const HtResult r = ht_check({curve("Ch 1", true, cycle(10, 120)), faulty}, procedure());
        QCOMPARE(row(r, DROPOUTS).measured, QString("1"));
        QCOMPARE(row(r, RANGE).measured, QString("1"));
        QVERIFY(row(r, DROPOUTS).place && row(r, RANGE).place);
        // The drop-out at the reading before its gap, not at the earlier reading out of range.
        QCOMPARE(row(r, DROPOUTS).place->ts_ms, T0_MS + 99 * 60000.0);
        QCOMPARE(row(r, RANGE).place->ts_ms, T0_MS + 5 * 60000.0);
        QVERIFY(!row(r, FLAT).place);
    }

    // A hold reads on the side of its limit it is on, and a limit that is not a whole
    // minute is printed to its tenth.
    void hold_texts_data() {
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("hold");
        QTest::addColumn<QString>("limit_text");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<HtVerdict>("verdict");
        const auto P = HtVerdict::pass, F = HtVerdict::fail;
        QTest::newRow("limit with a tenth over the hold's whole minutes")
            << 61.2 << 61.0 << "≥ 1 h 1.2 min"
            << "1 h 1 min" << F;
        QTest::newRow("whole-minute limit, short hold rounding up to it") << 60.0 << 59.7 << "≥ 1 h"
                                                                          << "59.7 min" << F;
        QTest::newRow("short hold rounding down to the hour") << 60.5 << 60.4 << "≥ 1 h 0.5 min"
                                                              << "1 h" << F;
        QTest::newRow("short hold rounding up past the limit") << 60.6 << 60.57 << "≥ 1 h 0.6 min"
                                                               << "1 h 0.57 min" << F;
        QTest::newRow("long enough hold rounding down under the limit")
            << 60.4 << 60.42 << "≥ 1 h 0.4 min"
            << "1 h 0.4 min" << P;
        QTest::newRow("whole-minute limit, long enough hold") << 60.0 << 60.4 << "≥ 1 h"
                                                              << "1 h" << P;
    }
    void hold_texts() {
        QFETCH(double, limit);
        QFETCH(double, hold);
        // In the band from the ramp's 1,140 °F reading, two minutes before the held readings;
        // the readings from ten minutes into the hold on are logged the fraction later.
        const double whole = std::floor(hold);
        HtCurve master = curve("Ch 1", true, cycle(10, int(whole) - 2));
        for (std::size_t i = 45 + 10; i < master.ts_ms.size(); ++i) {
            master.ts_ms[i] += std::round((hold - whole) * 60000);
        }
        HtProcedure p = procedure();
        p.hold_minutes = limit;
        const HtCriterion c = row(ht_check({master}, p), HOLD);
        QTEST(c.verdict, "verdict");
        QTEST(c.limit, "limit_text");
        QTEST(c.measured, "measured");
    }

    // A short hold says why it ended: the curve, the local time and the temperature there.
    void hold_exit_data() {
        QTest::addColumn<std::vector<HtCurve>>("curves");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("why");

        // Readings from 23:13 local time (TZ Europe/Berlin), one a minute; the hold
        // starts at 23:57 (minute 44) and ends with the master cooling at 02:00.
        const HtCurve master = curve("Ch 1", true, cycle(10, 120));
        HtCurve hot = curve("Ch 3", true, cycle(10, 120));
        hot.vals[120] = 1175;
        QTest::newRow("a slave rises above the band")
            << std::vector<HtCurve>{master, hot} << "1 h 15 min"
            << "Ch 3 above 1160 °F at 01:13 (1175.0 °F)";

        std::vector<double> dip = cycle(10, 120);
        dip[45 + 30] = 1130;
        QTest::newRow("the master cools out of the band after the longer stretch")
            << std::vector<HtCurve>{curve("Ch 1", true, dip)} << "1 h 30 min"
            << "Ch 1 below 1140 °F at 02:00 (1130.0 °F)";

        QTest::newRow("the master cools out of the band, every reading logged twice")
            << std::vector<HtCurve>{logged(curve("Ch 1", true, dip), 2)} << "1 h 30 min"
            << "Ch 1 below 1140 °F at 02:00 (1130.0 °F)";

        HtCurve silent = curve("Ch 3", true, cycle(10, 120));
        for (std::size_t i = 119; i <= 121; ++i) {
            silent.vals[i] = NaN;
        }
        QTest::newRow("a slave stops logging")
            << std::vector<HtCurve>{master, silent} << "1 h 15 min"
            << "Ch 3 has no reading at 01:13";

        HtCurve gap = master;
        gap.ts_ms.erase(gap.ts_ms.begin() + 130, gap.ts_ms.begin() + 135);
        gap.vals.erase(gap.vals.begin() + 130, gap.vals.begin() + 135);
        QTest::newRow("the master drops out") << std::vector<HtCurve>{gap} << "1 h 25 min"
                                              << "Ch 1 drops out after 01:22";

        HtCurve numberless = master;
        std::fill(numberless.vals.begin() + 104, numberless.vals.end(), NaN);
        QTest::newRow("the master gives no numbers while the record goes on")
            << std::vector<HtCurve>{numberless} << "59 min"
            << "Ch 1 drops out after 00:56";

        std::vector<double> cut = cycle(10, 30);
        cut.resize(45 + 31);
        QTest::newRow("the record ends in the hold")
            << std::vector<HtCurve>{curve("Ch 1", true, cut)} << "31 min"
            << "the record ends at 00:28";
    }
    // Times in the hour the clock shows twice (Berlin, 27 October 2024) carry their offset.
    void times_in_the_repeated_hour() {
        const double first_run = 1729989000000.0;  // 00:30 UTC, 02:30 summer time
        QCOMPARE(ht_time_text(first_run), QString("2024-10-27 02:30 +02:00"));
        QCOMPARE(ht_time_text(first_run + 3600000), QString("2024-10-27 02:30 +01:00"));
        QCOMPARE(ht_time_text(first_run - 3600000), QString("2024-10-27 01:30"));
        QCOMPARE(ht_time_text(first_run + 7200000), QString("2024-10-27 03:30"));
        HtHoldExit exit;
        exit.kind = HtHoldExit::record_end;
        exit.ts_ms = first_run + 3600000;
        QCOMPARE(ht_hold_exit_text(exit, procedure()), QString("the record ends at 02:30 +01:00"));
    }
    void hold_exit() {
        QFETCH(std::vector<HtCurve>, curves);
        const HtResult r = ht_check(curves, procedure());
        QTEST(row(r, HOLD).measured, "hold");
        QCOMPARE(row(r, HOLD).verdict, HtVerdict::fail);
        QVERIFY(r.hold_exit);
        QTEST(ht_hold_exit_text(*r.hold_exit, procedure()), "why");
    }

    // The last procedure comes back from the report-tool database; other kinds stay.
    void procedure_is_remembered() {
        auto db = open_reporttool_db();
        write_setting(*db, "Inspector", "title_fields", "A. Smith");
        QCOMPARE(load_ht_procedure(*db), HtProcedure{});
        HtProcedure p = ht_preset_ucs56_p1(1.5);
        p.spread_max = 75;
        save_ht_procedure(*db, p);
        QCOMPARE(load_ht_procedure(*db), p);
        QCOMPARE(get_preferences(*db, "title_fields").size(), std::size_t(1));
        QCOMPARE(get_preferences(*db, HT_SETTINGS_TYPE).size(), std::size_t(8));
    }

    // The record is an extra member of a chart entry: written only when present, read
    // back whole, refused when damaged.
    void the_record_travels_in_the_chart_entry() {
        ReportSnapshot report;
        report.controller_id = "10.0.0.21";
        ChartEntry plain;
        plain.controller_id = "10.0.0.21";
        plain.chart_img = QByteArray("<?xml version=\"1.0\"?><svg/>");
        report.store_chart("Plain", plain);
        QVERIFY(!write_snapshot_document(report).contains("ht_check"));

        ChartEntry checked = plain;
        checked.ht_check = HtRecord{};
        checked.ht_check->procedure.set("Thickness", "1.50 in");
        checked.ht_check->columns = QStringList{"Criterion", "Result"};
        checked.ht_check->rows = {{"Heating rate above 800 °F", "pass"}};
        checked.ht_check->verdict = "PASS";
        checked.ht_check->curves = QStringList{"Zone 1 (Ch 1, master)"};
        report.store_chart("Checked", checked);
        const QByteArray document = write_snapshot_document(report);

        ReportSnapshot back;
        read_snapshot_document(document, back);
        QVERIFY(!back.charts.get("Plain")->ht_check);
        QVERIFY(back.charts.get("Checked")->ht_check == checked.ht_check);

        QByteArray damaged = document;
        damaged.replace("\"verdict\": \"PASS\"", "\"verdict\": 1");
        QVERIFY_EXCEPTION_THROWN(read_snapshot_document(damaged, back), SnapshotError);
        QVERIFY(back.charts.get("Checked")->ht_check == checked.ht_check);
    }
};

QTEST_GUILESS_MAIN(TestHtCheck)
#include "test_ht_check.moc"
