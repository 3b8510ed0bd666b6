/*
 * Checks that the multi-level summary of a curve, CurveLod, gives exactly the M4 selection that
 * all readings give. The readings are generated over many days with spikes, damaged values, gaps,
 * repeated times and readings on bucket edges. chart_query builds an M4Query whose columns come
 * from local chart time and whose readings callback counts how often raw readings are fetched.
 * This shows select_m4 reads only the spans spans_needing_readings names. Other tests check that
 * NaN gaps survive, that summaries of stretches joined with append equal one built whole, and that
 * a time going back makes a summary unusable.
 */
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

#include "store/local_time.h"
#include "store/lod_summary.h"

using namespace qx;

// A long view is drawn from a multi-level summary of each curve. Whatever the range, the
// width and the readings, what it selects must be exactly what all readings give.

namespace {

// A NaN value marks a damaged reading, which the selection must keep as a gap.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double MINUTE = 60000.0;
constexpr double HOUR = 60 * MINUTE;
constexpr double DAY = 24 * HOUR;
// 2026-10-24 00:00 UTC: the next night repeats an hour in Berlin.
constexpr double START = 1792800000000.0;

// Readings every `step` ms over `days` with ramps, holds and steps, spikes of one reading,
// gaps, a drop-out, readings on bucket edges and repeated times.
std::vector<Reading> generated(double days, double step, quint32 seed) {
    QRandomGenerator random(seed);
    std::vector<Reading> out;
    // Times are always non-decreasing, which the binary search in chart_query relies on.
    for (double t = START; t < START + days * DAY; t += step) {
        const double hours = (t - START) / HOUR;
        // The squared sine keeps the value between 70 and 670, plus noise from 0 to 9.9.
        double v =
            70 + 600 * std::sin(hours / 7) * std::sin(hours / 7) + random.bounded(100) / 10.0;
        // For the first two hours of every 13 the value becomes a staircase of ten per hour.
        if (std::fmod(hours, 13) < 2) {
            v = std::floor(hours) * 10;  // steps
        }
        // Out of 1000 rolls: 0 gives a spike of 2000, 1 and 2 give -300, 3 to 5 give NaN, and 7
        // adds a second reading at the same time. The roll is drawn even for readings the gap
        // below then skips.
        const quint32 roll = random.bounded(1000);
        if (roll < 3) {
            v = roll == 0 ? 2000 : -300;  // a spike of one reading
        } else if (roll < 6) {
            v = NaN;  // a damaged value
        }
        // Hours 47 to 50 of every 50 are skipped, giving a three-hour gap.
        if (std::fmod(hours, 50) > 47) {
            continue;  // the logger was off
        }
        out.push_back({t, v});
        if (roll == 7) {
            out.push_back({t, v + 5});  // two readings at one time
        }
    }
    // Readings exactly on edges of finest buckets.
    std::vector<Reading> edged;
    for (const Reading& r : out) {
        const double edge = std::floor(r.time / LOD_FINEST_MS) * LOD_FINEST_MS;
        // An edge reading is added only when a finest-bucket edge lies strictly between the
        // previous reading and this one, so times stay non-decreasing.
        if (!edged.empty() && edged.back().time < edge && edge < r.time) {
            edged.push_back({edge, r.value - 1});
        }
        edged.push_back(r);
    }
    return edged;
}

CurveLod lod_of(const std::vector<Reading>& readings, std::size_t from = 0,
                std::size_t to = std::numeric_limits<std::size_t>::max()) {
    CurveLod lod;
    // to is clamped to the size, so the default covers the whole vector.
    for (std::size_t i = from; i < std::min(to, readings.size()); ++i) {
        lod.add(readings[i]);
    }
    return lod;
}

// Columns on the chart's local time axis, as the chart counts them.
M4Query chart_query(const std::vector<Reading>& readings, double from, double to, int width,
                    int* asked = nullptr) {
    // Column bounds are in local seconds, so a repeated hour maps through the same local clock the
    // chart uses.
    const double x0 = get_localdt_from_ts(from).seconds();
    const double x1 = get_localdt_from_ts(to).seconds();
    M4Query q;
    q.from_ts = from;
    q.to_ts = to;
    q.column = [=](double ts) {
        const double x = get_localdt_from_ts(ts).seconds();
        // The max guards against a zero span when from equals to. For example, width 100 over a
        // one-day span maps a time twelve hours in to column 50.
        return std::int64_t(std::floor((x - x0) / std::max(x1 - x0, 1.0) * width));
    };
    // Captures readings by reference, so the query must not outlive the vector it was built from.
    q.readings = [&readings, asked](double a, double b) {
        if (asked) {
            ++*asked;
        }
        // Finds the first reading at or after a, then collects up to and including b; this
        // requires readings sorted by time.
        auto lo = std::lower_bound(readings.begin(), readings.end(), a,
                                   [](const Reading& r, double t) { return r.time < t; });
        std::vector<Reading> out;
        for (; lo != readings.end() && lo->time <= b; ++lo) {
            out.push_back(*lo);
        }
        return out;
    };
    return q;
}

QString first_difference(const std::vector<Reading>& a, const std::vector<Reading>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // The shorter vector shows "end" at the first index past its size; times are printed
        // relative to START.
        if (i >= a.size() || i >= b.size() || !(a[i] == b[i])) {
            auto text = [&](const std::vector<Reading>& v) {
                return i < v.size() ? QStringLiteral("%1 %2")
                                          .arg(v[i].time - START, 0, 'f', 0)
                                          .arg(v[i].value)
                                    : QStringLiteral("end");
            };
            return QStringLiteral("at %1: %2 vs %3 (sizes %4, %5)")
                .arg(i)
                .arg(text(a), text(b))
                .arg(a.size())
                .arg(b.size());
        }
    }
    return QString();
}

}  // namespace

class TestLodSummary : public QObject {
    Q_OBJECT

private slots:
    // chart_query converts times through the local clock, which must be set up before any test.
    void initTestCase() { init_local_time(); }

    void selection_equals_all_readings_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("width");
        // The first finest bucket edge at or after START, used to make a range that starts and
        // ends on edges.
        const double edge = std::ceil(START / LOD_FINEST_MS) * LOD_FINEST_MS;
        QTest::newRow("whole 30 days, wide image") << 30.0 << 30000.0 << 0.0 << 30 * DAY << 4000;
        QTest::newRow("whole 30 days, screen") << 30.0 << 30000.0 << 0.0 << 30 * DAY << 977;
        QTest::newRow("beyond the readings") << 30.0 << 30000.0 << -DAY << 40 * DAY << 800;
        QTest::newRow("a week, odd ends") << 30.0 << 30000.0 << 3.3 * DAY << 10.7 * DAY << 1201;
        QTest::newRow("the repeated hour") << 3.0 << 5000.0 << 0.9 * DAY << 1.2 * DAY << 640;
        QTest::newRow("a day over it") << 3.0 << 5000.0 << 0.5 * DAY << 1.5 * DAY << 333;
        QTest::newRow("range on bucket edges")
            << 30.0 << 30000.0 << edge - START << edge - START + 400 * LOD_FINEST_MS << 100;
        QTest::newRow("zoomed in") << 30.0 << 30000.0 << 2 * DAY << 2 * DAY + HOUR << 900;
        QTest::newRow("one column") << 30.0 << 30000.0 << 0.0 << 30 * DAY << 1;
        // from equals to, which exercises the zero-span guard in chart_query.
        QTest::newRow("an instant") << 3.0 << 5000.0 << DAY << DAY << 500;
    }
    void selection_equals_all_readings() {
        QFETCH(double, days);
        QFETCH(double, step);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, width);
        // Seed 7 keeps every row's readings the same from run to run.
        const std::vector<Reading> readings = generated(days, step, 7);
        const CurveLod lod = lod_of(readings);
        QVERIFY(lod.usable());
        int asked = 0;
        const M4Query q = chart_query(readings, START + from, START + to, width, &asked);
        const std::vector<Reading> all = m4_of_readings(readings, q);
        const std::vector<Reading> kept = select_m4(lod, q);
        QVERIFY2(kept == all, qPrintable(first_difference(kept, all)));
        // select_m4 must fetch raw readings exactly once for each span spans_needing_readings
        // names.
        QCOMPARE(asked, int(spans_needing_readings(lod, q).size()));
        // Wide views read a few buckets only: those on column edges, gaps and clock changes.
        const auto gaps = std::count_if(readings.begin(), readings.end(),
                                        [](const Reading& r) { return std::isnan(r.value); });
        if (to - from > 20 * DAY) {
            // Wide views may fetch at most three spans per column, one per damaged reading and ten
            // more.
            QVERIFY2(asked <= 3 * width + gaps + 10, qPrintable(QString::number(asked)));
        }
    }

    void gaps_stay_gaps() {
        const std::vector<Reading> readings{
            {START, 10}, {START + 1000, NaN}, {START + 2000, NaN}, {START + 3000, 30}};
        // A single column over a day holds all four readings.
        const M4Query q = chart_query(readings, START, START + DAY, 1);
        const std::vector<Reading> got = select_m4(lod_of(readings), q);
        // The first value, the first NaN and the last value are kept; the NaN stays at its own
        // time so the curve is broken there.
        QCOMPARE(got.size(), std::size_t(3));
        QVERIFY(std::isnan(got[1].value));
        QCOMPARE(got[1].time, START + 1000);
    }

    void stretches_join_at_any_row_data() {
        QTest::addColumn<int>("cuts");
        QTest::newRow("two") << 1;
        QTest::newRow("five") << 4;
        QTest::newRow("many") << 40;
    }
    void stretches_join_at_any_row() {
        QFETCH(int, cuts);
        const std::vector<Reading> readings = generated(10, 30000, 3);
        QRandomGenerator random{quint32(cuts)};
        std::vector<std::size_t> at{0, readings.size()};
        for (int i = 0; i < cuts; ++i) {
            // Cut points are random and may repeat or fall at the ends, giving empty stretches
            // that append must also accept.
            at.push_back(random.bounded(quint32(readings.size())));
        }
        std::sort(at.begin(), at.end());
        CurveLod joined;
        for (std::size_t i = 0; i + 1 < at.size(); ++i) {
            joined.append(lod_of(readings, at[i], at[i + 1]));
        }
        QVERIFY(joined == lod_of(readings));
    }

    void times_that_go_back_are_not_drawn_from() {
        std::vector<Reading> readings = generated(2, 30000, 5);
        // Swapping two readings makes one time go back.
        std::swap(readings[100], readings[101]);
        QVERIFY(!lod_of(readings).usable());
        CurveLod joined = lod_of(readings, 0, 101);
        // Joining across the swapped readings must reach the same unusable state as building the
        // summary whole.
        joined.append(lod_of(readings, 101));
        QVERIFY(joined == lod_of(readings));
        // An unusable summary holds nothing beyond its own object.
        QCOMPARE(joined.memory_bytes(), sizeof(CurveLod));
    }
};

QTEST_GUILESS_MAIN(TestLodSummary)
#include "test_lod_summary.moc"
