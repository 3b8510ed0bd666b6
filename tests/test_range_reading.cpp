#include <QComboBox>
#include <QListWidget>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/curve_reading.h"
#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "app/working_state.h"
#include "demo_data.h"
#include "store/controller_db.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

// Reading a range of a controller file for the chart: a long range in two halves side by
// side, and later ranges over the readings kept from the last one. Either way the curves
// are those of one plain read.

namespace {

const double T0 = 1700000000000;
const double MINUTE = 60000;

double slot_time(double slot) {
    return T0 + slot * MINUTE;
}

// Ch 1 and TC 1 every minute for 400 minutes, with gaps, text values and whole numbers.
// Rows 190 to 199 were logged after rows 200 to 209, so that a file split in the middle
// of its rows has halves in time order of which the first ends later than the second
// begins; minute 150 has two readings of each curve.
void write_fixture(const QString& path, double offset = 0) {
    DB db(path);
    create_controller_schema(db, false, true);
    insert_serial_number(db, "SN-61");
    db.transaction([&] {
        auto add = [&](double slot, const Value& value, bool running) {
            for (int type : {0, 4}) {
                db.execute(
                    "INSERT INTO point (channel, type, value, time, is_running)"
                    " VALUES (0, ?, ?, ?, ?)",
                    {std::int64_t(type), value, slot_time(slot), std::int64_t(running)});
            }
        };
        for (int i = 0; i < 400; ++i) {
            const int slot = i >= 190 && i < 200 ? i + 10 : i >= 200 && i < 210 ? i - 10 : i;
            const Value value = i % 37 == 5   ? Value{}
                                : i % 53 == 7 ? Value{QStringLiteral("x")}
                                : i % 2 == 0  ? Value{std::int64_t(500 + i + offset)}
                                              : Value{500.5 + i + offset};
            add(slot, value, i < 399);
            if (slot == 150) {
                add(slot, Value{777.0}, true);
            }
        }
    });
}

// A thermocouple reading of 999 at minute 10 on `channel`.
void db_execute_reading(DB& db, const Value& channel) {
    db.execute(
        "INSERT INTO point (channel, type, value, time, is_running) VALUES (?, 4, 999, ?, 1)",
        {channel, slot_time(10)});
}

void compare(const CurveMap& got, const CurveMap& expected) {
    QCOMPARE(got.keys(), expected.keys());
    for (const auto& [sid, curve] : expected) {
        const CurveSeries& other = *got.get(sid);
        QVERIFY(std::is_sorted(curve.dts_ORIG.begin(), curve.dts_ORIG.end()));
        QVERIFY(other.dts == curve.dts);
        QVERIFY(other.dts_ORIG == curve.dts_ORIG);
        QVERIFY(other.integral == curve.integral);
        QCOMPARE(other.channel_db_id, curve.channel_db_id);
        QCOMPARE(other.vals.size(), curve.vals.size());
        for (std::size_t i = 0; i < curve.vals.size(); ++i) {
            QVERIFY(other.vals[i] == curve.vals[i] ||
                    (std::isnan(other.vals[i]) && std::isnan(curve.vals[i])));
        }
    }
}

// The chart's curves read afresh, leaving the kept readings as they are.
CurveMap read_afresh() {
    const std::int64_t kept = set_kept_readings_max(0);
    refresh_chart();
    set_kept_readings_max(kept);
    return CURRENT_POINTS_CACHE;
}

// The same, read in two halves side by side however few the rows.
CurveMap read_afresh_in_halves() {
    const std::int64_t before = set_parallel_read_min_rows(1);
    const CurveMap halves = read_afresh();
    set_parallel_read_min_rows(before);
    return halves;
}

}  // namespace

class TestRangeReading : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    void start_on_fixture() {
        cases_.enter();
        write_fixture("10.0.0.61-DB.db");
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.61");
        widget<QListWidget>("list_select_tc")->item(0)->setSelected(true);
        QCOMPARE(CURRENT_POINTS_CACHE.keys(), (std::vector<QString>{"Ch 1", "TC 1"}));
    }

    void show_range(double from_slot, double to_slot) {
        set_filter({"chart", "chart_dt_start"}, slot_time(from_slot));
        set_filter({"chart", "chart_dt_end"}, slot_time(to_slot));
        refresh_chart();
    }

private slots:
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void a_range_read_in_halves_is_the_range_read_whole() {
        ScriptedUser user;
        start_on_fixture();
        show_range(0, 399);
        const CurveMap whole = read_afresh();
        QVERIFY(whole.get("Ch 1")->dts_ORIG.size() > 300);
        compare(read_afresh_in_halves(), whole);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // A file renamed over the open one meanwhile is another file: the second half is not
    // read from it.
    void a_file_renamed_over_the_open_one_is_not_read_in_halves() {
        ScriptedUser user;
        start_on_fixture();
        show_range(0, 399);
        const CurveMap whole = read_afresh();
        write_fixture("newer.db", 1000);
        QVERIFY(::rename("newer.db", "10.0.0.61-DB.db") == 0);
        compare(read_afresh_in_halves(), whole);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // Widened either way or both, moved, narrowed, apart, ends on a reading and between
    // readings, minute 150's two readings at an end.
    void later_ranges_over_kept_readings_are_read_whole() {
        ScriptedUser user;
        start_on_fixture();
        const std::vector<std::pair<double, double>> ranges{
            {100, 200}, {150, 250}, {50, 120},  {0, 399},    {300, 350},   {120, 180},
            {380, 500}, {600, 700}, {90, 110},  {150, 150},  {149.5, 300}, {10, 150},
            {150, 160}, {0, 399},   {-50, 450}, {205, 205.5}};
        for (const auto& [from, to] : ranges) {
            show_range(from, to);
            const CurveMap kept = CURRENT_POINTS_CACHE;
            compare(kept, read_afresh());
            if (QTest::currentTestFailed()) {
                qWarning() << "range" << from << to;
                return;
            }
        }
        // A reading logged meanwhile inside the kept range is read.
        {
            DB logger("10.0.0.61-DB.db");
            insert_reading(logger, 0, 0, 1234, slot_time(160.5), 1);
        }
        show_range(100, 200);
        const CurveMap kept = CURRENT_POINTS_CACHE;
        QVERIFY(std::count(kept.get("Ch 1")->vals.begin(), kept.get("Ch 1")->vals.end(), 1234));
        compare(kept, read_afresh());
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // Readings of a damaged file whose channel lies between two of the chosen ones, or is
    // text, belong to no curve; one stored as the text of a channel number is that channel's.
    void a_channel_between_chosen_ones_belongs_to_none() {
        ScriptedUser user;
        start_on_fixture();
        {
            DB logger("10.0.0.61-DB.db");
            for (const Value& channel :
                 {Value{0.5}, Value{1.5}, Value{QStringLiteral("x")}, Value{QStringLiteral("1")}}) {
                db_execute_reading(logger, channel);
            }
        }
        auto* tcs = widget<QListWidget>("list_select_tc");
        for (int row : {1, 2}) {
            tcs->item(row)->setSelected(true);
        }
        show_range(0, 399);
        QCOMPARE(CURRENT_POINTS_CACHE.keys(), (std::vector<QString>{"Ch 1", "TC 1", "TC 2"}));
        for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
            const auto odd = std::count(curve.vals.begin(), curve.vals.end(), 999.0);
            QCOMPARE(int(odd), sid == "TC 2" ? 1 : 0);
        }
        QCOMPARE(CURRENT_POINTS_CACHE.get("TC 2")->vals.size(), std::size_t(1));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }
};

QTEST_MAIN(TestRangeReading)
#include "test_range_reading.moc"
