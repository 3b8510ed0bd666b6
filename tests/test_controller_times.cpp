/*
 * Tests the conversion between UTC timestamps in milliseconds and wall-clock ChartTimes, the UTC
 * offset taken at start-up and the text of UTC offsets, under the zone named by TZ, which must be
 * Berlin or New York. Helpers build UTC instants and wall-clock times from calendar fields, and
 * Zone gives the chosen zone's 2024 change days. Most tests first call init_local_time_at or
 * init_local_time, which set the state that LOCAL_TZ and the converters then read.
 */
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/history.h"
#include "store/local_time.h"

using namespace qx;

namespace {

constexpr double HOUR_MS = 3600.0 * 1000.0;

// The fraction survives in the double, so extra_ms 0.123 adds 123 microseconds.
double utc_ms(int y, int mo, int d, int h, int mi, double extra_ms = 0) {
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch()) + extra_ms;
}

// The fields are read as a wall clock; extra_us counts microseconds, so wall(..., 123) pairs with
// utc_ms(..., 0.123).
ChartTime wall(int y, int mo, int d, int h, int mi, std::int64_t extra_us = 0) {
    return ChartTime::from_wall_clock(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC)) + extra_us;
}

// The daylight saving dates of 2024 in the zone the test runs in.
struct Zone {
    int winter_offset_h;
    QDate spring_day;   // wall clock jumps from 02:00 to 03:00
    QDate autumn_day;   // wall clock goes back from 02:00 (New York) or 03:00 (Berlin)
    int repeated_hour;  // the wall-clock hour that occurs twice
};

// Any TZ other than New York gets Berlin's values, which initTestCase allows only for
// Europe/Berlin.
Zone zone() {
    if (qgetenv("TZ") == "America/New_York") {
        return {-5, QDate(2024, 3, 10), QDate(2024, 11, 3), 1};
    }
    return {1, QDate(2024, 3, 31), QDate(2024, 10, 27), 2};
}

// Both instants are noon UTC, one inside summer time and one inside winter time in either zone.
const double SUMMER_NOW = utc_ms(2024, 7, 1, 12, 0);
const double WINTER_NOW = utc_ms(2024, 1, 15, 12, 0);

}  // namespace

class TestControllerTimes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QByteArray tz = qgetenv("TZ");
        QVERIFY2(tz == "Europe/Berlin" || tz == "America/New_York", tz.constData());
    }

    void offset_taken_at_start_up() {
        init_local_time_at(SUMMER_NOW);
        // The summer offset is the winter one plus an hour: 7200 s in Berlin, -14400 s in New
        // York.
        QCOMPARE(LOCAL_TZ, (zone().winter_offset_h + 1) * 3600);
        QCOMPARE(LOCAL_TZ2, QString::fromLatin1(qgetenv("TZ")));
        init_local_time_at(WINTER_NOW);
        QCOMPARE(LOCAL_TZ, zone().winter_offset_h * 3600);
        QCOMPARE(qx::format_utc_offset(LOCAL_TZ),
                 zone().winter_offset_h < 0 ? QStringLiteral("-05:00") : QStringLiteral("+01:00"));
    }

    // The history's date names the instant of saving with the offset taken at start-up,
    // also when the clock changed while the program ran.
    void report_dates_name_the_instant_of_saving_data() {
        QTest::addColumn<double>("started");
        QTest::addColumn<double>("saved");
        QTest::addColumn<QString>("offset");
        const bool berlin = zone().winter_offset_h > 0;
        // The 0.25 ms fraction must be dropped: the parsed date is compared with floor(saved).
        QTest::newRow("started in winter, saved in summer")
            << WINTER_NOW << SUMMER_NOW + 0.25 << (berlin ? "+01:00" : "-05:00");
        QTest::newRow("started in summer, saved in winter")
            << SUMMER_NOW << WINTER_NOW << (berlin ? "+02:00" : "-04:00");
        QTest::newRow("one season")
            << SUMMER_NOW << SUMMER_NOW + 1000 << (berlin ? "+02:00" : "-04:00");
    }
    void report_dates_name_the_instant_of_saving() {
        QFETCH(double, started);
        QFETCH(double, saved);
        QFETCH(QString, offset);
        init_local_time_at(started);
        // report_date_text takes microseconds, hence milliseconds times 1000.
        const QString text = report_date_text(std::int64_t(saved * 1000));
        // Restored before any check, so a failing check cannot leave the chosen start-up offset
        // for later tests.
        init_local_time();
        QVERIFY2(text.endsWith(offset), qPrintable(text));
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        QVERIFY2(parsed.isValid(), qPrintable(text));
        QCOMPARE(double(parsed.toMSecsSinceEpoch()), std::floor(saved));
    }

    void offset_text_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "+00:00";
        QTest::newRow("summer Berlin") << 7200 << "+02:00";
        QTest::newRow("New York") << -18000 << "-05:00";
        QTest::newRow("half hour") << 19800 << "+05:30";
        QTest::newRow("negative half hour") << -9000 << "-02:30";
        // An offset that is not whole minutes keeps its seconds: -2670 s is 44 min 30 s behind.
        QTest::newRow("Monrovia until 1972") << -2670 << "-00:44:30";
    }
    void offset_text() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(qx::format_utc_offset(seconds), text);
    }

    // Each season's offset applies whatever the season of the present moment.
    void wall_clock_of_both_seasons_data() {
        QTest::addColumn<double>("now");
        QTest::newRow("now in summer") << SUMMER_NOW;
        QTest::newRow("now in winter") << WINTER_NOW;
    }
    void wall_clock_of_both_seasons() {
        QFETCH(double, now);
        init_local_time_at(now);
        const int w = zone().winter_offset_h;
        const double winter = utc_ms(2024, 1, 20, 12, 0, 0.123);
        const double summer = utc_ms(2024, 7, 20, 12, 0, 0.456);
        // Noon UTC in January reads 12 + w (13:00 Berlin, 07:00 New York); in July it reads 13 +
        // w, one hour later.
        QCOMPARE(get_localdt_from_ts(winter), wall(2024, 1, 20, 12 + w, 0, 123));
        QCOMPARE(get_localdt_from_ts(summer), wall(2024, 7, 20, 13 + w, 0, 456));
        QCOMPARE(get_ts_from_localdt(wall(2024, 1, 20, 12 + w, 0, 123)), winter);
        QCOMPARE(get_ts_from_localdt(wall(2024, 7, 20, 13 + w, 0, 456)), summer);
    }

    // Every 7 minutes and some microseconds across both change days, both ways, exactly;
    // only the second pass through the repeated hour cannot come back (see below).
    void round_trip_is_exact_data() { wall_clock_of_both_seasons_data(); }
    void round_trip_is_exact() {
        QFETCH(double, now);
        init_local_time_at(now);
        const Zone z = zone();
        // Wall-clock span of the hour that occurs twice on the autumn day, from repeated_hour:00
        // to one hour on.
        const ChartTime repeated_from =
            ChartTime::from_wall_clock(QDateTime(z.autumn_day, QTime(z.repeated_hour, 0), Qt::UTC));
        const ChartTime repeated_to = repeated_from + 3600 * ChartTime::US_PER_SECOND;
        int checked = 0;
        for (const QDate& day : {z.spring_day, z.autumn_day, QDate(2024, 1, 1)}) {
            // Twelve hours before the day's UTC midnight through 48 hours covers the local change
            // in either zone.
            const double from = utc_ms(day.year(), day.month(), day.day(), 0, 0) - 12 * HOUR_MS;
            // The extra 0.017 ms shifts the fraction each step, so microsecond parts are tested
            // too.
            for (double ts = from; ts < from + 48 * HOUR_MS; ts += 7 * 60000 + 0.017) {
                const ChartTime chart = get_localdt_from_ts(ts);
                // A wall time in the repeated hour converts back to its first pass, an hour
                // earlier, so a smaller result marks the second pass.
                const bool second_pass = chart >= repeated_from && chart < repeated_to &&
                                         get_ts_from_localdt(chart) < ts;
                if (!second_pass) {
                    QCOMPARE(get_ts_from_localdt(chart), ts);
                    ++checked;
                }
            }
        }
        // Each day gives 412 steps, 1236 in all, and the skipped second passes take about nine at
        // most.
        QVERIFY(checked > 1200);
    }

    // The offset is looked up once per hour of readings; every second around this zone's
    // changes, and times from the nineteenth century (odd-second offsets) to year 9892,
    // must still convert as the C library says, read one after another as a chart does.
    void conversions_follow_the_zone_second_by_second() {
        // localtime_r gives the offset for the floored second, added to the timestamp in
        // microseconds.
        auto reference = [](double ts_ms) {
            const std::time_t t = std::time_t(std::floor(ts_ms / 1000));
            std::tm local{};
            localtime_r(&t, &local);
            return std::int64_t(std::llround(ts_ms * 1000)) +
                   std::int64_t(local.tm_gmtoff) * 1000000;
        };
        std::vector<double> times;
        for (const QDate& day : {zone().spring_day, zone().autumn_day}) {
            const double midnight =
                double(QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
            // Each second from 2 h before to 10 h after UTC midnight, at 250 ms into it.
            for (double t = midnight - 2 * HOUR_MS; t < midnight + 10 * HOUR_MS; t += 1000) {
                times.push_back(t + 250);
            }
        }
        for (int y : {1850, 1893, 1900, 1916, 1945, 1970, 2038, 2100, 9892}) {
            const double t0 = utc_ms(y, 1, 1, 0, 0);
            // A step of 7 hours and 61 seconds lets samples drift across hours and minutes through
            // the year.
            for (double t = t0; t < t0 + 366 * 24 * HOUR_MS; t += 7 * HOUR_MS + 61000) {
                times.push_back(t);
            }
        }
        for (double ts : times) {
            QCOMPARE(get_localdt_from_ts(ts).us, reference(ts));
        }
    }

    void missing_hour_takes_the_offset_before_the_change() {
        init_local_time();
        const Zone z = zone();
        const QDate d = z.spring_day;
        const double ts = get_ts_from_localdt(wall(d.year(), d.month(), d.day(), 2, 30));
        // 02:30 on the spring day does not exist; it takes the winter offset: 01:30 UTC in Berlin,
        // 07:30 UTC in New York, shown back as 03:30.
        QCOMPARE(ts, utc_ms(d.year(), d.month(), d.day(), 2 - z.winter_offset_h, 30));
        QCOMPARE(get_localdt_from_ts(ts), wall(d.year(), d.month(), d.day(), 3, 30));
    }

    void repeated_hour_means_its_first_pass() {
        init_local_time();
        const Zone z = zone();
        const QDate d = z.autumn_day;
        // Before the change summer time holds, winter plus one hour: Berlin's 02:30 first pass is
        // 00:30 UTC, the second 01:30 UTC.
        const double first_pass =
            utc_ms(d.year(), d.month(), d.day(), z.repeated_hour - z.winter_offset_h - 1, 30);
        const double second_pass = first_pass + HOUR_MS;
        const ChartTime shown = wall(d.year(), d.month(), d.day(), z.repeated_hour, 30);
        QCOMPARE(get_localdt_from_ts(first_pass), shown);
        QCOMPARE(get_localdt_from_ts(second_pass), shown);
        QCOMPARE(get_ts_from_localdt(shown), first_pass);
    }

    void date_time_edit_value_counts_by_its_wall_clock() {
        init_local_time();
        const QDate d(2024, 7, 20);
        const QDateTime local(d, QTime(14, 15, 16, 789), Qt::LocalTime);
        const QDateTime utc(d, QTime(14, 15, 16, 789), Qt::UTC);
        // 14:15:16.789 summer time: 12:15 UTC in Berlin, 18:15 UTC in New York; 16789 ms holds the
        // seconds and milliseconds.
        const double expected = utc_ms(2024, 7, 20, 14 - zone().winter_offset_h - 1, 15, 16789);
        // Local and UTC QDateTimes with equal fields must give the same instant.
        QCOMPARE(get_ts_from_localdt(local), expected);
        QCOMPARE(get_ts_from_localdt(utc), expected);
    }
};

QTEST_GUILESS_MAIN(TestControllerTimes)
#include "test_controller_times.moc"
