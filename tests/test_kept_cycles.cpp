/*
 * Checks that the readings summary kept for a controller file gives exactly the results of queries
 * run in time order against the same SQLite file: heat cycles, the time-order flag and the
 * controller addresses. Each test builds files from SQL value tuples and compares both sides
 * channel by channel. It then appends rows, damages row ids, limits addresses, splits tracks,
 * damages the cache or replaces the file, and compares again. rows_read_by_passes is a running
 * counter read before and after a step, which shows whether a pass read the whole file, only new
 * rows or nothing. QtTest runs init before every test, so no test inherits kept summaries, a
 * progress callback or a lowered address limit.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <memory>

#include "demo_data.h"
#include "store/controller_db.h"
#include "store/kept_summaries.h"
#include "store/readings_pass.h"

using namespace qx;

// Heat cycles, the time check and the controller addresses come from one pass over a
// controller file, kept in memory and cached between runs. Whatever the file, they must
// be exactly what reading each channel in time order gives.

namespace {

// The addresses used for combined files; check_against_queries also scopes address 3, which most
// rows never carry.
const std::uint32_t IP1 = 1, IP2 = 2;

// Any file left from an earlier run is removed first, so the schema is always created on an empty
// file; combined selects the schema that has an ip column.
std::unique_ptr<DB> fresh_db(const QString& name, bool combined) {
    QFile::remove(name);
    auto db = std::make_unique<DB>(name);
    create_controller_schema(*db, combined);
    return db;
}

// Rows as SQL values (channel, type, time, is_running[, ip]).
void insert_rows(DB& db, const QStringList& rows, bool combined) {
    // One INSERT per row, in list order, so row ids rise in the order the rows are listed, which
    // the id-ordered time check depends on. The row text is pasted as SQL, so NULL, 'soon' or
    // x'00' keep their own SQLite types instead of being converted. For example "0, 0, 5000, 0"
    // gives channel 0, type 0, value 900, time 5000, is_running 0, and a fifth value fills ip when
    // combined.
    for (const QString& row : rows) {
        db.execute(QStringLiteral("INSERT INTO point (channel, type, value, time, is_running%1)"
                                  " SELECT c, t, 900, tm, r%2 FROM (SELECT %3)")
                       .arg(combined ? ", ip" : "", combined ? ", i" : "")
                       .arg(QStringLiteral("column1 AS c, column2 AS t, column3 AS tm, "
                                           "column4 AS r%1 FROM (VALUES (%2))")
                                .arg(combined ? ", column5 AS i" : "", row)));
    }
}

// Renders a detection as text so two detections compare equal only when every start, end, name and
// the skipped count agree. A cycle from 2000 to 4000 named first, with none skipped, reads
// "2000.000-4000.000 first skipped 0", and an unnamed cycle shows "-".
QString described(const CycleDetection& d) {
    QStringList parts;
    for (const HeatCycle& c : d.cycles) {
        parts << QStringLiteral("%1-%2 %3")
                     .arg(c.start_time, 0, 'f', 3)
                     .arg(c.end_time, 0, 'f', 3)
                     .arg(c.name.value_or(QStringLiteral("-")));
    }
    return parts.join(", ") + QStringLiteral(" skipped %1").arg(d.skipped_readings);
}

// detect_cycles against the query in time order, for every channel of the scopes given.
bool same_cycles(DB& db, const std::vector<ControllerScope>& scopes, int channels = 24) {
    // Stops at the first channel that differs and logs both renderings with the channel and
    // address, so a failure names the exact place.
    for (const ControllerScope& scope : scopes) {
        for (int n = 1; n <= channels; ++n) {
            const QString name = QStringLiteral("Ch %1").arg(n);
            const QString kept = described(detect_cycles(db, scope, name));
            const QString ordered = described(detect_cycles_in_time_order(db, scope, name));
            if (kept != ordered) {
                qWarning("%s, ip %u: %s instead of %s", qPrintable(name), scope.ip,
                         qPrintable(kept), qPrintable(ordered));
                return false;
            }
        }
    }
    return true;
}

// The time check as one pass over point's times in row-id order does it.
bool times_follow_ids(DB& db) {
    // The verdict is whatever the callback last returned, since ordered is overwritten on every
    // row.
    bool ordered = true;
    // Starting at minus infinity lets the first non-null time pass whatever its value.
    double latest = -std::numeric_limits<double>::infinity();
    db.scan_number_rows("SELECT time FROM point ORDER BY id", {},
                        [&](const std::vector<std::optional<double>>& row) {
                            const std::optional<double>& time = row[0];
                            // A null time fails at once, and a time fails when it lies more than
                            // CLOCK_MARGIN_MS below the largest time seen so far. For example,
                            // after a latest time of 5000, a time of 5000 minus the margin still
                            // passes, but anything lower fails.
                            ordered = time && *time >= latest - CLOCK_MARGIN_MS;
                            // latest only grows; a null time leaves it unchanged.
                            latest = std::max(latest, time.value_or(latest));
                            return ordered;
                        });
    return ordered;
}

std::vector<std::uint32_t> addresses_by_query(DB& db) {
    std::vector<std::uint32_t> out;
    // Only values stored as SQLite integers within the unsigned 32-bit range count. Reals such as
    // 1.0 or 2.5, text such as '1', NULL, -1 and 4294967296 are left out. There is no ORDER BY,
    // yet the result is compared as a vector, so its order must match query_controller_addresses
    // too.
    for (const Record& r : db.get_rows("SELECT DISTINCT ip AS ip FROM point WHERE"
                                       " typeof(ip) = 'integer' AND ip BETWEEN 0 AND 4294967295")) {
        out.push_back(std::uint32_t(to_int(r["ip"])));
    }
    return out;
}

// Everything the summary answers for, against the queries it replaces.
void check_against_queries(DB& db, bool combined) {
    // Combined files are checked for the two logged addresses and for address 3, whose rows are
    // absent or few. A plain file is checked under one default scope.
    const std::vector<ControllerScope> scopes =
        combined ? std::vector<ControllerScope>{{true, IP1}, {true, IP2}, {true, 3}}
                 : std::vector<ControllerScope>{{}};
    // Only Ch 1 to Ch 3 are compared, enough for the channels these rows use.
    QVERIFY(same_cycles(db, scopes, 3));
    // This call must find or build a summary; a null result fails the test here.
    const ReadingsSummary* summary = readings_summary(db);
    QVERIFY(summary);
    QCOMPARE(summary->time_order.follows, times_follow_ids(db));
    if (combined) {
        // Checked only for combined files, the only ones with an ip column.
        QCOMPARE(query_controller_addresses(db), addresses_by_query(db));
    }
}

QByteArray read_bytes(const QString& path) {
    // The open result is not checked; a missing file gives empty bytes from readAll.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed QVERIFY here returns only from this helper, not from the calling test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString only_cache_file() {
    // Returns a path only when the cache folder holds exactly one file; with no folder or no file
    // the result is empty, which kept_and_cached expects when no cache can be written.
    const QStringList names = QDir(summary_cache_folder()).entryList(QDir::Files);
    return names.size() == 1 ? QDir(summary_cache_folder()).filePath(names.front()) : QString();
}

// A small controller file whose Ch 1 runs from 2000 to 4000 and from 6000 on.
void write_small(const QString& name, double shift = 0) {
    // Writes 16 rows without an ip column: eight type-0 readings at 1000 to 8000 plus shift,
    // running for i from 2 to 3 and from 6 on. Each is followed by a type-4 reading 1 ms later.
    // The shift keeps files made with different shifts apart: other.db uses 50000 and newer.db
    // 100000.
    auto db = fresh_db(name, false);
    QStringList rows;
    for (int i = 1; i <= 8; ++i) {
        const bool running = (i >= 2 && i < 4) || i >= 6;
        rows << QStringLiteral("0, 0, %1, %2").arg(i * 1000 + shift).arg(running ? 1 : 0);
        rows << QStringLiteral("0, 4, %1, 0").arg(i * 1000 + shift + 1);
    }
    insert_rows(*db, rows, false);
    // The named cycle sits at 2500 plus shift, inside the first running stretch of channel 0.
    insert_named_cycle(*db, 0, 2500 + shift, "first");
}

}  // namespace

// Each slot works on its own file name in the working directory, so a file left by one test does
// not feed another's results.
class TestKeptCycles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Never the user's own cache.
        qputenv("XDG_CACHE_HOME", QDir::current().filePath("cache").toUtf8());
        // Removing the folder keeps a cache from an earlier run out of the first test.
        QDir(summary_cache_folder()).removeRecursively();
    }

    void init() {
        // Drops in-memory summaries so each test starts as a fresh process would, with only the
        // on-disk cache left.
        forget_kept_summaries();
        set_pass_progress({});
        // Restores the limit that more_addresses_than_kept lowers to 4.
        set_max_pass_addresses(1024);
    }

    // Rows logged before a first choice, then rows appended before a second one.
    void cycles_are_those_in_time_order_data() {
        // before is logged and checked first; appended is added afterwards so the second check
        // must extend the kept summary.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<bool>("combined");
        // combined defaults to false; only the last three rows carry a fifth value, the ip.
        auto row = [](const char* name, QStringList before, QStringList appended,
                      bool combined = false) {
            QTest::newRow(name) << before << appended << combined;
        };
        row("readings logged out of time order",
            {"0, 0, 5000, 0", "0, 0, 2000, 1", "0, 0, 1000, 0", "0, 0, 3000, 1"}, {});
        row("a channel with a single reading", {"2, 0, 4000, 1", "1, 0, 4000, 0"}, {});
        row("a cycle still running at the last reading",
            {"0, 0, 1000, 0", "0, 0, 3000, 1", "0, 0, 5000, 0", "0, 0, 7000, 1", "0, 0, 9000, 1"},
            {});
        row("a cycle that ends in the appended rows",
            {"0, 0, 1000, 0", "0, 0, 2000, 1", "0, 0, 3000, 1"},
            {"0, 0, 4000, 1", "0, 0, 5000, 0", "0, 0, 6000, 0"});
        row("a cycle that starts in the appended rows", {"0, 0, 1000, 0"},
            {"0, 0, 2000, 1", "0, 0, 3000, 0"});
        row("a cycle that runs on through the appended rows", {"0, 0, 1000, 1", "0, 0, 2000, 1"},
            {"0, 0, 3000, 1"});
        row("appended rows going back in time", {"0, 0, 1000, 0", "0, 0, 5000, 1"},
            {"0, 0, 3000, 0", "0, 0, 6000, 1"});
        row("an appended reading at the time of the last one", {"0, 0, 1000, 0", "0, 0, 2000, 1"},
            {"0, 0, 2000, 0", "0, 0, 2000, 1", "0, 0, 3000, 0"});
        // One row has a null time and the other a null running state, so nothing usable comes
        // before the appended rows.
        row("only damaged rows before", {"0, 0, NULL, 1", "0, 0, 1000, NULL"},
            {"0, 0, 2000, 1", "0, 0, 3000, 0"});
        // Times stored as NULL, as text and as a one-byte blob sit between numeric ones.
        row("null and text times",
            {"0, 0, 1000, 0", "0, 0, NULL, 1", "0, 0, 'soon', 1", "0, 0, x'00', 1",
             "0, 0, 2000, 1"},
            {"0, 0, NULL, 0", "0, 0, 3000, 0"});
        row("a time with a unit after its number",
            {"0, 0, 1000, 0", "0, 0, '2000 ms', 1", "0, 0, 3000, 1", "0, 0, 4000, 0"},
            {"0, 0, 5000, 1"});
        row("null and odd running states",
            {"0, 0, 1000, 1", "0, 0, 1500, NULL", "0, 0, 1600, 0.5", "0, 0, 1700, 2",
             "0, 0, 1800, '0'", "0, 0, 2000, 0"},
            {"0, 0, 2500, -1", "0, 0, 3000, 1.0"});
        // One time is the largest 64-bit signed integer, and a negative time follows large ones,
        // so the appended rows sit between huge and ordinary times.
        row("far-future and negative times",
            {"0, 0, 1000, 1", "0, 0, 249011366400000, 0", "0, 0, 9223372036854775807, 0",
             "0, 0, -5000, 0", "0, 0, 2000, 0"},
            {"0, 0, 7258118400000, 1", "0, 0, 7258118399999, 1"});
        // Repeated rows at one time, including appended ones that repeat the last time.
        row("duplicate times",
            {"0, 0, 1000, 0", "0, 0, 2000, 1", "0, 0, 2000, 1", "0, 0, 3000, 0", "0, 0, 3000, 0"},
            {"0, 0, 3000, 1", "0, 0, 3000, 0"});
        row("duplicated rows appended out of time order",
            {"0, 0, 1000, 0", "0, 0, 2000, 1", "0, 0, 3000, 0"},
            {"0, 0, 2000, 1", "0, 0, 3000, 0"});
        // Channels and types stored as reals, text, NULL, negative or fractional values, next to
        // rows of type 4 and channel 24.
        row("odd channels and types",
            {"0.0, 0, 1000, 1", "'0', 0, 1100, 0", "0, 4, 1200, 0", "0, '0', 1300, 0",
             "24, 0, 1400, 0", "-1, 0, 1500, 0", "NULL, 0, 1600, 0", "0.5, 0, 1700, 0",
             "1.0, 0, 1800, 1", "0, NULL, 1900, 0", "0, 0.0, 2000, 0"},
            {"2.0, 0, 2100, 1", "0, 0, 2200, 0"});
        // The type-4 row at 1000 breaks the id-ordered time check, while channel 0's type-0 rows
        // stay in order.
        row("times that go back beyond the margin in other rows",
            {"0, 0, 10000000, 0", "0, 4, 1000, 0", "0, 0, 10001000, 1"}, {"0, 0, 10002000, 0"});
        // The fifth value is the ip; rows of addresses 1 and 2 alternate at the same times.
        row("two addresses interleaved",
            {"0, 0, 1000, 0, 1", "0, 0, 1000, 1, 2", "0, 0, 2000, 1, 1", "0, 0, 2000, 0, 2",
             "0, 4, 2000, 0, 1", "0, 0, 3000, 0, 1"},
            {"0, 0, 3000, 1, 2", "0, 0, 4000, 0, 2", "0, 0, 4000, 1, 1"}, true);
        row("one address logged after the other",
            {"0, 0, 1000, 0, 1", "0, 0, 2000, 1, 1", "0, 0, 3000, 0, 1", "0, 0, 1000, 1, 2",
             "0, 0, 2000, 0, 2"},
            {"0, 0, 3000, 1, 2", "0, 4, 100, 0, 3"}, true);
        // Addresses stored as real, text, NULL, negative, one past the 32-bit range and
        // fractional, next to plain integers 1 and 2.
        row("odd addresses",
            {"0, 0, 1000, 1, 1", "0, 0, 2000, 0, 1.0", "0, 0, 2500, 1, '1'", "0, 0, 2600, 1, NULL",
             "0, 0, 2700, 1, -1", "0, 0, 2800, 1, 4294967296", "0, 0, 2900, 1, 2.5"},
            {"0, 0, 3000, 1, 2.0", "0, 0, 4000, 0, 2"}, true);
    }
    void cycles_are_those_in_time_order() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, appended);
        QFETCH(bool, combined);
        // The same file name is reused for every row; fresh_db removes the previous row's file
        // first.
        auto db = fresh_db("cases.db", combined);
        insert_rows(*db, before, combined);
        // The named cycle belongs to IP1 in a combined file; -1 is passed when the file has no ip
        // column.
        insert_named_cycle(*db, 0, 2500, "named", combined ? std::int64_t{IP1} : -1);
        check_against_queries(*db, combined);
        // Failures inside check_against_queries return only from that helper, so the test must
        // stop here itself rather than go on with a bad first state.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The counter is read only after the first check, so the rows read while building the
        // summary are not counted.
        const std::int64_t read_before = rows_read_by_passes();
        insert_rows(*db, appended, combined);
        check_against_queries(*db, combined);
        // Only the rows logged since were read.
        QCOMPARE(rows_read_by_passes() - read_before, std::int64_t(appended.size()));
    }

    // A damaged file may hold row ids anywhere in 64 bits; the rows among them are all read,
    // once.
    void row_ids_far_apart_data() {
        // Each entry is an INSERT with an explicit id; the rows are type 4 and not running, so
        // they add no cycles to channel 0.
        QTest::addColumn<QStringList>("damage");
        const QString row =
            "INSERT INTO point (id, channel, type, value, time, is_running)"
            " VALUES (%1, 0, 4, 900, %2, 0)";
        QTest::newRow("one row far below zero")
            << QStringList{row.arg("-4700000000000000000", "500")};
        // The ids are the smallest and largest 64-bit signed integers.
        QTest::newRow("rows at both ends of 64 bits") << QStringList{
            row.arg("-9223372036854775808", "500"), row.arg("9223372036854775807", "9000")};
    }
    void row_ids_far_apart() {
        QFETCH(QStringList, damage);
        // write_small writes and closes the file before this connection opens it.
        write_small("far.db");
        DB db("far.db");
        for (const QString& sql : damage) {
            db.execute(sql);
        }
        check_against_queries(db, false);
        // The damage rows must leave Ch 1 with its two cycles.
        QCOMPARE(detect_cycles(db, {}, "Ch 1").cycles.size(), std::size_t(2));
        // check_against_queries has already built the summary, so asking again must read no row at
        // all.
        const std::int64_t read_before = rows_read_by_passes();
        QVERIFY(readings_summary(db));
        QCOMPARE(rows_read_by_passes(), read_before);
    }

    // A summary keeps each controller address's channels; a file with more addresses than
    // it keeps is answered by the ordered queries, whether they come at once, in appended
    // rows, or in stretches read by different threads (ids far apart).
    void more_addresses_than_kept_data() {
        // before addresses are logged first and appended ones added later; far_apart spreads the
        // row ids; kept_before and kept_after say whether a summary should exist before and after
        // the appended rows.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("appended");
        QTest::addColumn<bool>("far_apart");
        QTest::addColumn<bool>("kept_before");
        QTest::addColumn<bool>("kept_after");
        QTest::newRow("as many as kept") << 4 << 0 << false << true << true;
        QTest::newRow("one more") << 5 << 0 << false << false << false;
        QTest::newRow("one more appended") << 4 << 1 << false << true << false;
        QTest::newRow("three in each half of the ids") << 6 << 0 << true << false << false;
    }
    void more_addresses_than_kept() {
        QFETCH(int, before);
        QFETCH(int, appended);
        QFETCH(bool, far_apart);
        QFETCH(bool, kept_before);
        QFETCH(bool, kept_after);
        // With a limit of 4, four addresses are kept, five are not, and appending a fifth gives
        // the summary up.
        set_max_pass_addresses(4);
        auto rows_of = [](int from, int to) {
            QStringList rows;
            for (int ip = from; ip <= to; ++ip) {
                // Each address ip gets a running reading at ip*1000 and a stopped one 500 ms
                // later, so each has one short cycle. For example address 3 runs from 3000 to
                // 3500. rows_of(5, 4) is empty, which makes appending a no-op for rows with
                // appended 0.
                rows << QStringLiteral("0, 0, %1, 1, %2").arg(ip * 1000).arg(ip)
                     << QStringLiteral("0, 0, %1, 0, %2").arg(ip * 1000 + 500).arg(ip);
            }
            return rows;
        };
        std::vector<ControllerScope> scopes;
        for (int ip = 1; ip <= before + appended; ++ip) {
            scopes.push_back({true, std::uint32_t(ip)});
        }
        auto db = fresh_db("addresses.db", true);
        insert_rows(*db, rows_of(1, before), true);
        if (far_apart) {
            // Multiplying the ids by 10^15 keeps them within 64 bits: six addresses give 12 rows,
            // and 12×10^15 is far below the limit.
            db->execute("UPDATE point SET id = id * 1000000000000000");
        }
        int passes = 0;
        // Counts the reports of 100 percent, so passes is the number of finished passes over the
        // file.
        set_pass_progress([&](const QString&, int percent) { passes += percent == 100; },
                          std::chrono::milliseconds(0));
        QCOMPARE(readings_summary(*db) != nullptr, kept_before);
        // Exactly one pass whether the summary was kept or given up on.
        QCOMPARE(passes, 1);
        QVERIFY(same_cycles(*db, scopes, 1));
        // Addresses must match the query even when no summary is kept.
        QCOMPARE(query_controller_addresses(*db), addresses_by_query(*db));
        // Given up on or kept, the unchanged file is not read again.
        QCOMPARE(readings_summary(*db) != nullptr, kept_before);
        QCOMPARE(passes, 1);
        // Adds addresses before+1 to before+appended; nothing is added when appended is 0.
        insert_rows(*db, rows_of(before + 1, before + appended), true);
        QCOMPARE(readings_summary(*db) != nullptr, kept_after);
        // scopes already lists the appended addresses, so their cycles are compared too.
        QVERIFY(same_cycles(*db, scopes, 1));
        QCOMPARE(query_controller_addresses(*db), addresses_by_query(*db));
    }

    // Stretches of rows read on their own and joined give what one reading of all gives.
    void tracks_join_at_any_row_data() {
        // seed fixes the random readings; back_in_time_percent is the chance that a step moves
        // time backwards; invalid_percent is the chance that a reading is marked invalid.
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("back_in_time_percent");
        QTest::addColumn<int>("invalid_percent");
        QTest::newRow("in time order") << 1 << 0 << 0;
        QTest::newRow("in time order, damaged rows") << 2 << 0 << 20;
        QTest::newRow("now and then back in time") << 3 << 3 << 5;
        QTest::newRow("often back in time") << 4 << 30 << 10;
    }
    void tracks_join_at_any_row() {
        QFETCH(int, seed);
        QFETCH(int, back_in_time_percent);
        QFETCH(int, invalid_percent);
        // Seeding from the data row makes every run of a row produce the same readings.
        QRandomGenerator random{quint32(seed)};
        struct Reading {
            bool valid;
            double time;
            bool running;
        };
        std::vector<Reading> readings;
        std::vector<std::optional<double>> times;
        double t = 1000;
        for (int i = 0; i < 200; ++i) {
            // bounded(3) gives 0, 1 or 2, so time moves back by 0, 2000 or 4000 ms, or forward by
            // 0, 1000 or 2000 ms. Zero steps give repeated times, and a backward step can take
            // time below zero.
            t += int(random.bounded(100)) < back_in_time_percent ? -2000.0 * random.bounded(3)
                                                                 : 1000.0 * random.bounded(3);
            const bool was_running = !readings.empty() && readings.back().running;
            // The running state flips with a chance of one in four, starting from not running.
            const bool flip = random.bounded(4) == 0;
            readings.push_back({int(random.bounded(100)) >= invalid_percent, t,
                                flip ? !was_running : was_running});
            // Times for TimeOrder are drawn separately, with about one in fifty null.
            times.push_back(random.bounded(50) == 0 ? std::nullopt : std::optional<double>(t));
        }
        auto track_of = [&](std::size_t from, std::size_t to) {
            ChannelTrack track;
            for (std::size_t i = from; i < to; ++i) {
                track.add(readings[i].valid, readings[i].time, readings[i].running);
            }
            return track;
        };
        auto order_of = [&](std::size_t from, std::size_t to) {
            TimeOrder order;
            for (std::size_t i = from; i < to; ++i) {
                order.add(times[i]);
            }
            return order;
        };
        const ChannelTrack whole = track_of(0, readings.size());
        const TimeOrder whole_order = order_of(0, times.size());
        // Every split from 0 to 200 is tried, including those that leave one side empty. For
        // example split 0 appends the whole track to an empty one, and split 200 appends an empty
        // track to the whole.
        for (std::size_t split = 0; split <= readings.size(); ++split) {
            ChannelTrack joined = track_of(0, split);
            joined.append(track_of(split, readings.size()));
            QVERIFY2(joined == whole, qPrintable(QString::number(split)));
            TimeOrder order = order_of(0, split);
            order.append(order_of(split, times.size()));
            QCOMPARE(order.follows, whole_order.follows);
        }
    }

    // Generated files large enough to be read by several threads at once.
    void generated_files_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("combined");
        // The files are generated only when missing, so later runs reuse the same data.
        QTest::newRow("controller file") << "generated/10.0.0.21-DB.db" << false;
        QTest::newRow("controller file without serial number")
            << "generated/10.0.0.22-DB.db" << false;
        QTest::newRow("combined file") << "generated/QuellixDB.db" << true;
    }
    void generated_files() {
        QFETCH(QString, file);
        QFETCH(bool, combined);
        if (!QFile::exists(file)) {
            DemoOptions options;
            options.days = 14;
            options.thermocouples = 2;
            // Fourteen days with two thermocouples gives enough rows for several threads to read
            // stretches at once.
            write_demo_data("generated", options);
        }
        DB db(file);
        // The two controller addresses of the combined file, as 32-bit numbers for
        // ControllerScope.
        const std::uint32_t first = ip_to_decimal("10.0.0.31"), second = ip_to_decimal("10.0.0.32");
        // All 24 channels of each controller are compared.
        QVERIFY(same_cycles(db, combined
                                    ? std::vector<ControllerScope>{{true, first}, {true, second}}
                                    : std::vector<ControllerScope>{{}}));
        // Ch 1 must have at least one cycle, so the comparison is not merely between two empty
        // results.
        QVERIFY(
            !detect_cycles(db, combined ? ControllerScope{true, first} : ControllerScope{}, "Ch 1")
                 .cycles.empty());
        QCOMPARE(readings_summary(db)->time_order.follows, times_follow_ids(db));
        if (combined) {
            QCOMPARE(query_controller_addresses(db), (std::vector<std::uint32_t>{first, second}));
        }
        // The kept summary of two weeks of readings must stay under a million bytes.
        QVERIFY(readings_summary(db)->memory_bytes() < 1000000);
    }

    // What happens to a file, or to its cached summary, between two choices.
    void kept_and_cached_data() {
        // change names what is done between the two connections; several cases combine steps such
        // as "restart, append".
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("read_again");  // the second choice reads the whole file
        QTest::newRow("nothing") << "nothing" << false;
        QTest::newRow("a restart") << "restart" << false;
        QTest::newRow("a restart, rows appended") << "restart, append" << false;
        QTest::newRow("a cache cut short") << "truncated cache" << true;
        QTest::newRow("a cache of random bytes") << "random cache" << true;
        QTest::newRow("a cache of an older version") << "older cache" << true;
        QTest::newRow("a cache with a changed byte") << "flipped cache" << true;
        QTest::newRow("an empty cache") << "empty cache" << true;
        QTest::newRow("another file's cache") << "foreign cache" << true;
        QTest::newRow("no place for a cache") << "unwritable" << true;
        QTest::newRow("the file replaced by another with the same name") << "replaced" << true;
        QTest::newRow("the file replaced, after a restart") << "restart, replaced" << true;
        QTest::newRow("the last rows deleted") << "shrunk" << true;
        QTest::newRow("rows changed in place") << "updated" << true;
        QTest::newRow("a note the program wrote") << "own note" << false;
        QTest::newRow("a note another program wrote") << "foreign note" << true;
    }
    void kept_and_cached() {
        QFETCH(QString, change);
        QFETCH(bool, read_again);
        // The location is reset on every row because the "unwritable" row points it elsewhere.
        const QString cache_home = QDir::current().filePath("cache");
        qputenv("XDG_CACHE_HOME", cache_home.toUtf8());
        QDir(summary_cache_folder()).removeRecursively();
        write_small("kept.db");
        // other.db differs only by its 50000 ms shift, so its cache is valid in form but belongs
        // to another file.
        write_small("other.db", 50000);
        if (change == "unwritable") {
            // A regular file stands where the cache folder would be made, so no cache can be
            // written.
            write_bytes("not-a-folder", "x");  // the cache location is a file
            qputenv("XDG_CACHE_HOME", QDir::current().filePath("not-a-folder").toUtf8());
        }
        {
            DB first("kept.db");
            QVERIFY(same_cycles(first, {{}}, 2));
        }
        const QString cached = only_cache_file();
        // Building the first summary writes exactly one cache file unless the location is
        // unwritable.
        QCOMPARE(cached.isEmpty(), change == "unwritable");
        const QByteArray cache_bytes = cached.isEmpty() ? QByteArray() : read_bytes(cached);
        if (change.startsWith("restart")) {
            // Forgetting kept summaries acts like a restart: the next connection must use the
            // cache file or read the file.
            forget_kept_summaries();
        }
        if (change.contains("append")) {
            DB db("kept.db");
            // Two rows appended after the cache was written must be read on their own, which keeps
            // the count under 12.
            insert_rows(db, {"0, 0, 9000, 0", "0, 0, 10000, 1"}, false);
        }
        if (change.contains("replaced")) {
            QFile::remove("kept.db");
            // Same path and same shape of rows, but other times, so the cached summary no longer
            // fits.
            QVERIFY(QFile::copy("other.db", "kept.db"));
        }
        if (change == "updated" || change.endsWith("note")) {
            QThread::msleep(20);  // file times count in steps of a few milliseconds
            DB db("kept.db");
            if (change == "updated") {
                db.execute("UPDATE point SET is_running = NULL WHERE id = 5");
            } else if (change == "own note") {
                // A note written through insert_note must not cost a full reading, while the raw
                // INSERT below must.
                insert_note(db, {}, 0, 2500, 900, "pinned");
            } else {
                db.execute("INSERT INTO note (channel, time, value, label) VALUES (0, 1, 1, 'x')");
            }
        }
        if (change == "shrunk") {
            DB db("kept.db");
            // Keeps ids 1 to 12 of 16 rows. A full reading of this shortest variant reads 12 rows,
            // which sets the threshold below.
            db.execute("DELETE FROM point WHERE id > 12");
        }
        if (change.endsWith("cache")) {
            // Forgotten first so the damaged cache file, not the summary in memory, is what the
            // next connection finds.
            forget_kept_summaries();
            QByteArray damaged = cache_bytes;
            if (change == "truncated cache") {
                // Cuts the last 20 bytes.
                damaged.chop(20);
            } else if (change == "random cache") {
                // Random bytes of the cache's own length, seeded so runs repeat.
                QRandomGenerator random(3);
                for (char& c : damaged) {
                    c = char(random.bounded(256));
                }
            } else if (change == "older cache") {
                // Lowers byte 7 of the cache by one.
                damaged[7] = char(damaged[7] - 1);
            } else if (change == "flipped cache") {
                // Inverts every bit of the middle byte.
                damaged[damaged.size() / 2] = char(~damaged[damaged.size() / 2]);
            } else if (change == "empty cache") {
                damaged.clear();
            } else if (change == "foreign cache") {
                DB other("other.db");
                QVERIFY(same_cycles(other, {{}}, 1));
                forget_kept_summaries();
                QStringList names = QDir(summary_cache_folder()).entryList(QDir::Files);
                names.removeAll(QFileInfo(cached).fileName());
                QCOMPARE(names.size(), 1);
                // The one cache file that is not kept.db's must be other.db's; its bytes are
                // written under kept.db's cache name.
                damaged = read_bytes(QDir(summary_cache_folder()).filePath(names.front()));
            }
            write_bytes(cached, damaged);
        }
        if (change == "unwritable") {
            // Without this the second connection would reuse the summary in memory and read
            // nothing.
            forget_kept_summaries();
        }

        const std::int64_t before = rows_read_by_passes();
        {
            DB second("kept.db");
            QVERIFY(same_cycles(second, {{}}, 2));
            QCOMPARE(readings_summary(second)->time_order.follows, times_follow_ids(second));
        }
        const std::int64_t read = rows_read_by_passes() - before;
        // A full reading reads at least the 12 rows the shortest variant holds, and an incremental
        // or cached one reads fewer, so the threshold separates them.
        QCOMPARE(read >= 12, read_again);
        if (change == "unwritable") {
            // The cache location is still the plain file written above, not a folder.
            QVERIFY(!QFileInfo(QDir(summary_cache_folder()).path()).isDir());
            return;
        }
        // Whatever the cache held, it now holds the file's summary: a restart reads nothing.
        forget_kept_summaries();
        DB third("kept.db");
        QVERIFY(same_cycles(third, {{}}, 2));
        // Comparing with read, the count after the second connection, means the third connection
        // read no row.
        QCOMPARE(rows_read_by_passes() - before, read);
    }

    // A file replaced while it is being read: the results are those of the file the
    // connection reads, and the next choice reads the new file.
    void a_file_replaced_while_it_is_read() {
        write_small("moving.db");
        // newer.db is shifted by 100000, so its first cycle starts at 2000 + 100000 = 102000.
        write_small("newer.db", 100000);
        DB db("moving.db");
        bool replaced = false;
        // On the first progress report, newer.db is renamed next to the file and then renamed over
        // it. QFile::rename refuses to overwrite, so the POSIX rename replaces moving.db in one
        // step while this connection still has the old file open.
        set_pass_progress(
            [&](const QString&, int) {
                if (!replaced) {
                    replaced = true;
                    QVERIFY(QFile::rename("newer.db", "moving.db.new"));
                    QVERIFY(::rename("moving.db.new", "moving.db") == 0);
                }
            },
            std::chrono::milliseconds(0));
        // Results on the open connection must still match its own queries against the file it
        // already has open.
        QVERIFY(same_cycles(db, {{}}, 2));
        QVERIFY(replaced);
        set_pass_progress({});
        DB reopened("moving.db");
        QVERIFY(same_cycles(reopened, {{}}, 2));
        // The first Ch 1 cycle of the new file starts at 2000 + 100000 = 102000.
        QCOMPARE(detect_cycles(reopened, {}, "Ch 1").cycles.front().start_time, 102000.0);
    }

    void progress_is_told_up_to_100() {
        write_small("told.db");
        std::vector<int> told;
        set_pass_progress(
            [&](const QString& path, int percent) {
                // Each report must name the file being read.
                QVERIFY(path.endsWith("told.db"));
                told.push_back(percent);
            },
            std::chrono::milliseconds(0));
        DB db("told.db");
        QVERIFY(same_cycles(db, {{}}, 1));
        QVERIFY(!told.empty());
        // Percentages must never go down and must end at 100.
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        QCOMPARE(told.back(), 100);
    }
};

// Runs the tests without creating a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestKeptCycles)
#include "test_kept_cycles.moc"
