/*
 * Tests the controller database layer on throwaway SQLite files in the working folder: address
 * conversion, channel naming, cycle detection from running flags, reading queries, channel names,
 * notes and serial numbers. Most cases build a file with fresh_db, fill it through the same insert
 * helpers the queries are meant to read, or through raw SQL to store damaged or odd rows, and
 * compare the results against QTest data tables. The reading queries of large files are checked
 * against plain SQL scans of the same range, so id-range narrowing must never change which rows
 * come back or their order.
 */
#include <QFile>
#include <QtTest>
#include <memory>

#include "demo_data.h"
#include "store/controller_db.h"
#include "store/kept_summaries.h"

using namespace qx;

// Lets std::vector<double> be a QTest data column, as the cycle bounds are.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

using Readings = std::vector<std::pair<double, int>>;  // time, is_running

// Removes any earlier file of that name first, so rows from a previous run never mix into a case.
// The combined flag is passed to create_controller_schema; the cases that store readings of
// several controller addresses pass true.
std::unique_ptr<DB> fresh_db(const QString& name, bool combined = false) {
    QFile::remove(name);
    auto db = std::make_unique<DB>(name);
    create_controller_schema(*db, combined);
    return db;
}

// Returns the message of a std::invalid_argument thrown by call, or an empty string when nothing
// is thrown; other exception types pass through and fail the case.
QString thrown_message(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Reads the named field of each row as a double in row order, so a comparison checks the order of
// the rows as well as their values.
QList<double> column(const Rows& rows, const char* name) {
    QList<double> out;
    for (const Record& r : rows) {
        out << to_double(r[QString::fromLatin1(name)]);
    }
    return out;
}

}  // namespace

class TestControllerDb : public QObject {
    Q_OBJECT

private slots:
    void addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<uint>("value");
        // Octets weigh 2^24, 2^16, 2^8 and 1: 10·16777216 + 21 = 167772181.
        QTest::newRow("controller") << "10.0.0.21" << uint(10u * 16777216u + 21u);
        QTest::newRow("zero") << "0.0.0.0" << 0u;
        QTest::newRow("largest") << "255.255.255.255" << 4294967295u;
        // 192·16777216 + 168·65536 + 1·256 + 2 = 3232235778, so every octet's weight is checked.
        QTest::newRow("every octet") << "192.168.1.2" << 3232235778u;
    }
    void addresses() {
        QFETCH(QString, address);
        QFETCH(uint, value);
        QCOMPARE(ip_to_decimal(address), value);
        QCOMPARE(decimal_to_ip(value), address);
        // The parenthesised form is accepted only after strip_parentheses; ip_to_decimal alone
        // refuses it, as the bad-address rows show.
        QCOMPARE(ip_to_decimal(strip_parentheses("(" + address + ")")), value);
    }

    void bad_names_and_addresses_are_named_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("is_address");
        // Too few or too many octets, an octet above 255 or negative, letters, an empty octet, a
        // leading space and parentheses are all refused.
        for (const char* a : {"10.0.0", "10.0.0.256", "10.0.0.1.2", "a.b.c.d", "", "10..0.1",
                              " 10.0.0.1", "10.0.0.-1", "(10.0.0.1)"}) {
            QTest::newRow(a) << QString::fromLatin1(a) << true;
        }
        // Numbers outside 1 to 24, a lowercase prefix, a missing space and a trailing space are
        // all refused.
        for (const char* n : {"Ch 0", "Ch 25", "TC 25", "ch 1", "Ch1", "", "Ch 1 "}) {
            QTest::newRow(n) << QString::fromLatin1(n) << false;
        }
    }
    void bad_names_and_addresses_are_named() {
        QFETCH(QString, text);
        QFETCH(bool, is_address);
        const QString message = thrown_message(
            [&] { is_address ? void(ip_to_decimal(text)) : void(NAME_TO_ID_CH_TC(text)); });
        // The message must quote the text in double quotes, so even an empty input shows up as "".
        QVERIFY2(message.contains("\"" + text + "\""), qPrintable(message));
    }

    void channel_tables() {
        // Ids are 0-based and names 1-based; NAME_TO_ID_CH_TC returns the id as text, so "Ch 10"
        // gives "9", and ids 24 or -1 give no name.
        QCOMPARE(CH_IDS.size(), std::size_t(24));
        QCOMPARE(ID_TO_NAME(CH_IDS, 0), std::optional<QString>("Ch 1"));
        QCOMPARE(ID_TO_NAME(TC_IDS, 23), std::optional<QString>("TC 24"));
        QCOMPARE(NAME_TO_ID_CH_TC("TC 24"), QStringLiteral("23"));
        QCOMPARE(NAME_TO_ID_CH_TC("Ch 10"), QStringLiteral("9"));
        QVERIFY(!ID_TO_NAME(CH_IDS, 24));
        QVERIFY(!ID_TO_NAME(TC_IDS, -1));
        QCOMPARE(controller_db_file("10.0.0.21"), QStringLiteral("10.0.0.21-DB.db"));
    }

    // A cycle runs from the first running reading to the next stopped one. In these rows a cycle
    // still running at the last reading ends 1000 after it: 9000 gives 10000, and 4000 gives 5000.
    void cycles_data() {
        QTest::addColumn<Readings>("readings");
        QTest::addColumn<std::vector<double>>("bounds");  // start, end, start, end, ...
        QTest::newRow("running from the first reading")
            << Readings{{1000, 1}, {3000, 1}, {5000, 1}, {6000, 0}, {8000, 0}}
            << std::vector<double>{1000, 6000};
        QTest::newRow("still running at the last reading")
            << Readings{{1000, 0}, {2000, 0}, {3000, 1}, {5000, 0}, {7000, 1}, {9000, 1}}
            << std::vector<double>{3000, 5000, 7000, 10000};
        QTest::newRow("one reading that runs")
            << Readings{{4000, 1}} << std::vector<double>{4000, 5000};
        QTest::newRow("never running") << Readings{{1000, 0}, {2000, 0}} << std::vector<double>{};
        QTest::newRow("no readings") << Readings{} << std::vector<double>{};
        // Sorted by time the rows read 1000 stopped, 2000 and 3000 running, 5000 stopped, so the
        // one cycle is 2000 to 5000.
        QTest::newRow("order by time, not by row")
            << Readings{{5000, 0}, {2000, 1}, {1000, 0}, {3000, 1}}
            << std::vector<double>{2000, 5000};
    }
    void cycles() {
        QFETCH(Readings, readings);
        QFETCH(std::vector<double>, bounds);
        auto db = fresh_db("cycles.db");
        for (const auto& [time, running] : readings) {
            insert_reading(*db, 0, 0, 900, time, running);
            // Decoy rows with the opposite running state on channel 1 and on thermocouple 1 (type
            // 4, the same index) would move the bounds if channel or type were not filtered.
            insert_reading(*db, 1, 0, 900, time, 1 - running);      // another channel
            insert_reading(*db, 0, 4, 900, time + 1, 1 - running);  // thermocouple 1
        }
        std::vector<double> found;
        // An empty scope puts no filter on the controller address.
        for (const HeatCycle& c : get_cycles_for_channel(*db, {}, "Ch 1")) {
            found.push_back(c.start_time);
            found.push_back(c.end_time);
        }
        QCOMPARE(found, bounds);
    }

    // Damaged rows are skipped and counted; the cycles around them stay.
    void damaged_rows_never_hide_cycles_data() {
        // The rows are split at "), " and their parentheses removed, so each row's text becomes
        // the last two values of an INSERT exactly as written.
        QTest::addColumn<QString>("bad_rows");  // SQL values (time, is_running) of bad rows
        QTest::addColumn<std::vector<double>>("bounds");
        QTest::addColumn<qint64>("skipped");
        // Good readings: running 2000..3000, stopped at 4000, running 5000, stopped 6000.
        QTest::newRow("clean") << "" << std::vector<double>{2000, 4000, 5000, 6000} << qint64(0);
        QTest::newRow("null running") << "(2500, NULL), (2600, NULL), (5500, NULL)"
                                      << std::vector<double>{2000, 4000, 5000, 6000} << qint64(3);
        QTest::newRow("text and null times")
            << "('soon', 0), (NULL, 1), (x'00', 1)" << std::vector<double>{2000, 4000, 5000, 6000}
            << qint64(3);
        // Running states other than 0 and 1 are neither start nor stop, and are skipped and
        // counted.
        QTest::newRow("running state out of range")
            << "(2500, 0.5), (3500, 2)" << std::vector<double>{2000, 4000, 5000, 6000} << qint64(2);
        QTest::newRow("far future and largest integer")
            << "(249011366400000, 1), (9223372036854775807, 1), (-5000, 1)"
            << std::vector<double>{2000, 4000, 5000, 6000} << qint64(3);
        // Equal times are taken in row order: stop then start again at 4000 makes one
        // cycle end and the next begin at the same moment; start then stop at one time
        // makes a cycle of no length, which is left out.
        QTest::newRow("equal times")
            << "(4000, 1)" << std::vector<double>{2000, 4000, 4000, 6000} << qint64(0);
        // This is a start and a stop at the same time: a cycle of no length, left out, and nothing
        // counted as skipped.
        QTest::newRow("start and stop at one time")
            << "(1000, 1), (1000, 0)" << std::vector<double>{2000, 4000, 5000, 6000} << qint64(0);
    }
    void damaged_rows_never_hide_cycles() {
        QFETCH(QString, bad_rows);
        QFETCH(std::vector<double>, bounds);
        QFETCH(qint64, skipped);
        auto db = fresh_db("damaged.db");
        for (const auto& [time, running] :
             Readings{{1000, 0}, {2000, 1}, {3000, 1}, {4000, 0}, {5000, 1}, {6000, 0}}) {
            insert_reading(*db, 0, 0, 900, time, running);
        }
        if (!bad_rows.isEmpty()) {
            for (const QString& row : bad_rows.split("), ")) {
                QString values = row;
                values.remove('(').remove(')');
                // Raw SQL lets a row hold text, NULL or blob times and out-of-range states, which
                // typed inserts would not give.
                db->execute(QStringLiteral("INSERT INTO point (channel, type, value, time, "
                                           "is_running) VALUES (0, 0, 900, %1)")
                                .arg(values));
            }
        }
        // Unlike get_cycles_for_channel, detect_cycles also reports how many readings it skipped.
        const CycleDetection found = detect_cycles(*db, {}, "Ch 1");
        std::vector<double> times;
        for (const HeatCycle& c : found.cycles) {
            times.push_back(c.start_time);
            times.push_back(c.end_time);
        }
        QCOMPARE(times, bounds);
        QCOMPARE(found.skipped_readings, std::int64_t(skipped));
    }

    // The readings of the chosen address run 2000 to 4000 and again from 5000 through the last
    // reading at 7000, so the second cycle ends at 8000. The other address has the opposite
    // states, so filtering on the wrong address would give different bounds.
    void cycle_names_and_filters() {
        auto db = fresh_db("named.db", true);
        const std::int64_t ip = ip_to_decimal("10.0.0.31"), other = ip_to_decimal("10.0.0.32");
        for (double t : {1000, 2000, 3000, 4000, 5000, 6000, 7000}) {
            const int running = (t >= 2000 && t < 4000) || t >= 5000 ? 1 : 0;
            insert_reading(*db, 0, 0, 900, t, running, ip);
            insert_reading(*db, 0, 0, 900, t, 1 - running, other);
        }
        insert_named_cycle(*db, 0, 2000, "at the start", ip);
        insert_named_cycle(*db, 0, 2500, "older", ip);
        insert_named_cycle(*db, 0, 3500, "newer", ip);
        insert_named_cycle(*db, 0, 3700, "another controller", other);
        insert_named_cycle(*db, 1, 3800, "another channel", ip);
        // A name at 8000, the second cycle's own end, is not given to it, and cycles[1] stays
        // unnamed.
        insert_named_cycle(*db, 0, 8000, "at the closing end", ip);
        const auto cycles = get_cycles_for_channel(*db, {true, std::uint32_t(ip)}, "Ch 1");
        QCOMPARE(cycles.size(), std::size_t(2));
        QCOMPARE(cycles[0].start_time, 2000.0);
        QCOMPARE(cycles[0].end_time, 4000.0);
        // Of the names inside the first cycle, the latest (3500) wins over those at 2000 and 2500;
        // names of another controller or channel are never considered.
        QCOMPARE(cycles[0].name, std::optional<QString>("newer"));
        QCOMPARE(cycles[1].end_time, 8000.0);
        QVERIFY(!cycles[1].name);
        // An empty channel name finds no cycles; a thermocouple name is refused, since cycles are
        // only found for channels.
        QVERIFY(get_cycles_for_channel(*db, {}, QString()).empty());
        QVERIFY_EXCEPTION_THROWN(get_cycles_for_channel(*db, {}, "TC 1"), std::invalid_argument);
    }

    void readings_query() {
        auto db = fresh_db("readings.db", true);
        const std::int64_t ip = ip_to_decimal("10.0.0.31"), other = ip_to_decimal("10.0.0.32");
        // 999 and 2001 lie just outside the range 1000 to 2000, so the test shows that both ends
        // of the range are included.
        for (double t : {999, 1000, 1500, 2000, 2001}) {
            const std::int64_t id = insert_reading(*db, 0, 0, t / 10, t, 1, ip);
            insert_reading(*db, 2, 0, t / 10, t, 1, ip);
            insert_reading(*db, 3, 0, t / 10, t, 1, ip);  // not chosen
            insert_reading(*db, 0, 4, t / 10, t, 0, ip);  // TC 1, same index as Ch 1
            insert_reading(*db, 0, 0, t / 10, t, 1, other);
            insert_reading(*db, 24, 0, t / 10, t, 1, ip);  // no such channel
            if (t == 1500) {
                insert_cycle_params(*db, id, "2,5");
                insert_cycle_params(*db, id, "7");
            }
            // Rebuilds slaves as a column with no type, so the value 3 is stored as an integer and
            // not as text.
            if (t == 2000) {  // one slave kept as a number by a column of no type
                db->execute("ALTER TABLE cycle_params ADD COLUMN untyped");
                db->execute("UPDATE cycle_params SET untyped = slaves");
                db->execute("ALTER TABLE cycle_params DROP COLUMN slaves");
                db->execute("ALTER TABLE cycle_params RENAME COLUMN untyped TO slaves");
                db->execute("INSERT INTO cycle_params (point_id, slaves) VALUES (?, 3)", {id});
            }
        }
        const ControllerScope scope{true, std::uint32_t(ip)};
        // Rows come ordered by type, then channel, then time. Without the final flag each row has
        // five columns.
        Rows rows = query_readings(*db, scope, {0, 2}, {}, 1000, 2000, false);
        QCOMPARE(column(rows, "time"), (QList<double>{1000, 1500, 2000, 1000, 1500, 2000}));
        QCOMPARE(column(rows, "channel"), (QList<double>{0, 0, 0, 2, 2, 2}));
        QCOMPARE(rows.front().columns().size(), std::size_t(5));

        rows = query_readings(*db, scope, {0}, {0}, 1000, 2000, true);
        // Four rows of Ch 1 come back because the 1500 reading has two cycle_params rows and is
        // returned once for each, followed by three rows of thermocouple 1.
        QCOMPARE(column(rows, "type"), (QList<double>{0, 0, 0, 0, 4, 4, 4}));
        QStringList slaves;
        for (const Record& r : rows) {
            // The slaves value comes back as text even when it is stored as a number; readings
            // without parameters give an empty string.
            QVERIFY(std::holds_alternative<QString>(r["slaves"]));  // as the search reads it
            slaves << to_text(r["slaves"]);
        }
        QCOMPARE(slaves, (QStringList{"", "2,5", "7", "3", "", "", ""}));

        // An empty scope returns both controllers' rows at 1000, and a range whose start equals
        // its end still matches readings at that time.
        rows = query_readings(*db, {}, {0}, {}, 1000, 1000, false);
        QCOMPARE(column(rows, "time"), (QList<double>{1000, 1000}));  // unfiltered
    }

    // Large files are narrowed to an id range by bisection; the rows must be those a
    // plain scan finds, at the range's edges as well.
    void readings_of_a_large_file_match_a_plain_scan() {
        DemoOptions options;
        options.days = 2;
        options.interval_s = 30;
        // Two days of demo readings every 30 s, enough to make the file large.
        write_controller_file("large.db", "10.0.0.21", true, options);
        DB db("large.db");
        const double start = double(DEMO_END_TS) - 30 * 3600 * 1000 + 4;
        const double end = start + 6 * 3600 * 1000;
        // The plain scan states in SQL what query_readings must return, with the same columns and
        // order; channel 5 is asked for both as a channel and as a thermocouple.
        const Rows plain = db.get_rows(
            "SELECT channel, type, value, time, id FROM point WHERE ((type = 0 AND channel IN "
            "(?, ?)) OR (type = 4 AND channel IN (?))) AND time BETWEEN ? AND ? "
            "ORDER BY type, channel, time",
            {std::int64_t{0}, std::int64_t{5}, std::int64_t{5}, start, end});
        QVERIFY(plain.size() > 2000);
        QVERIFY(plain == query_readings(db, {}, {0, 5}, {5}, start, end, false));
        // A range after every reading must come back empty, not fail.
        QVERIFY(query_readings(db, {}, {0}, {}, end + 1e9, end + 2e9, false).empty());
    }

    // A large file whose times go back in id order (gathered controller by controller)
    // is scanned in full: no reading of the range is lost.
    void readings_of_a_large_file_out_of_time_order() {
        auto db = fresh_db("gathered.db", false);
        // Ids 1 to 60000 hold the later times (time index i + 60000) and the rest go back to the
        // start. In time index 100000 to 100600, only rows with i from 40000 to 40600 lie in
        // range: 601 rows.
        db->execute(
            "INSERT INTO point (channel, type, value, time, is_running) "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119999) "
            "SELECT 0, 0, i, CASE WHEN i < 60000 THEN 1e9 + (i + 60000) * 60000.0 "
            "ELSE 1e9 + (i - 60000) * 60000.0 END, 0 FROM n");
        const double start = 1e9 + 100000 * 60000.0;
        const Rows rows = query_readings(*db, {}, {0}, {}, start, start + 600 * 60000.0, false);
        QCOMPARE(rows.size(), std::size_t(601));
        // The memo records that ids were found not to follow time, which is why the whole file was
        // scanned.
        QCOMPARE(db->memo.at("point_ids_follow_time"), false);
    }

    // A damaged large file may hold row ids anywhere in 64 bits, or a time as text with a
    // number in front; the readings of any range must still be those a plain scan finds.
    // Without is_running the pass over the file cannot stand for it: the time order is
    // then checked on its own.
    void damaged_ids_and_times_match_a_plain_scan_data() {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<bool>("with_pass");
        // Dropping is_running leaves readings_summary with nothing to build on, so it returns
        // null, as with_pass false expects.
        const QString drop = "ALTER TABLE point DROP COLUMN is_running";
        const QString text_time = "UPDATE point SET time = time || ' ms' WHERE id = 60001";
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("ids above half the 64-bit range")
            << QStringList{"UPDATE point SET id = id + 5000000000000000000"} << true;
        // Adding 9223372036854655807 to the largest id, 120000, gives exactly 9223372036854775807,
        // the largest signed 64-bit value.
        QTest::newRow("the largest id there is")
            << QStringList{"UPDATE point SET id = id + 9223372036854655807"} << true;
        QTest::newRow("one id far below zero")
            << QStringList{"INSERT INTO point (id, channel, type, value, time, is_running)"
                           " VALUES (-4700000000000000000, 0, 4, 1, 1e12, 0)"}
            << true;
        QTest::newRow("ids at both ends of 64 bits")
            << QStringList{"INSERT INTO point (id, channel, type, value, time, is_running)"
                           " VALUES (-9223372036854775808, 0, 4, 1, 1e12, 0)",
                           "INSERT INTO point (id, channel, type, value, time, is_running)"
                           " VALUES (9223372036854775807, 0, 4, 1, 2e12, 0)"}
            << true;
        QTest::newRow("a text time where bisection looks first") << QStringList{text_time} << true;
        QTest::newRow("a text time where bisection looks first, no pass")
            << QStringList{drop, text_time} << false;
        QTest::newRow("ids above half the 64-bit range, no pass")
            << QStringList{drop, "UPDATE point SET id = id + 5000000000000000000"} << false;
    }
    void damaged_ids_and_times_match_a_plain_scan() {
        QFETCH(QStringList, damage);
        QFETCH(bool, with_pass);
        // Each data row rebuilds the same file name, so a summary kept from the previous row must
        // not be reused.
        forget_kept_summaries();
        {
            auto db = fresh_db("damaged.db");
            db->execute(
                "INSERT INTO point (id, channel, type, value, time, is_running) "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                "SELECT i, 0, i % 3 * 4, i, 1e12 + i * 60000.0, 0 FROM n");
            for (const QString& sql : damage) {
                db->execute(sql);
            }
        }
        DB db("damaged.db");
        QCOMPARE(readings_summary(db) != nullptr, with_pass);
        // Starts at the first rows, just before and after the middle id, near the end and past the
        // end, so that both edges of every narrowed id range are tested.
        for (double from : {0, 1, 30000, 59990, 60001, 90000, 119900, 200000}) {
            const double start = 1e12 + from * 60000.0, end = start + 600 * 60000.0;
            const Rows plain = db.get_rows(
                "SELECT channel, type, value, time, id FROM point WHERE ((type = 0 AND channel"
                " IN (?)) OR (type = 4 AND channel IN (?))) AND time BETWEEN ? AND ?"
                " ORDER BY type, channel, time",
                {std::int64_t{0}, std::int64_t{0}, start, end});
            // From 119900 only about 100 minutes of readings are left, and from 200000 none, so
            // only those starts may return few rows.
            QVERIFY(plain.size() > 300 || from >= 119900);
            QVERIFY2(plain == query_readings(db, {}, {0}, {0}, start, end, false),
                     qPrintable(QString::number(from)));
            // The id span for a range must cover every id the plain scan finds, or narrowing would
            // lose rows.
            const IdSpan span = readings_id_span(db, start, end);
            for (const Record& row : plain) {
                const std::int64_t id = to_int(row["id"]);
                QVERIFY(id >= span.first && id <= span.last);
            }
        }
    }

    void names_notes_and_serials() {
        auto db = fresh_db("combined.db", true);
        const std::int64_t ip = ip_to_decimal("10.0.0.31"), other = ip_to_decimal("10.0.0.32");
        insert_reading(*db, 0, 0, 70, 1000, 0, other);
        insert_reading(*db, 0, 0, 70, 1000, 0, ip);
        insert_channel_name(*db, 0, "older", 1000, ip);
        insert_channel_name(*db, 0, "newest", 3000, ip);
        insert_channel_name(*db, 0, "after the range", 9000, ip);
        insert_channel_name(*db, 0, "other controller", 4000, other);
        insert_channel_name(*db, 2, "second", 2000, ip);
        insert_serial_number(*db, "S-32", other);
        insert_serial_number(*db, "S-31", ip);
        const ControllerScope scope{true, std::uint32_t(ip)};

        // For each channel the latest name within 1000 to 5000 of this controller is kept:
        // "newest" at 3000, not the 9000 name and not the other controller's, plus "second" for
        // channel 2.
        const Rows names = query_channel_names(*db, scope, 1000, 5000);
        QCOMPARE(names.size(), std::size_t(2));
        QCOMPARE(to_text(names[0]["name"]), QStringLiteral("newest"));
        QCOMPARE(to_text(names[1]["name"]), QStringLiteral("second"));
        QCOMPARE(query_serial_number(*db, scope), std::optional<QString>("S-31"));
        QCOMPARE(query_controller_addresses(*db),
                 (std::vector<std::uint32_t>{std::uint32_t(other), std::uint32_t(ip)}));

        // A comma, quotes and a newline must survive storage unchanged.
        const std::int64_t id = insert_note(*db, scope, 0, 1500.25, 1149.5, "a, \"quoted\"\nnote");
        insert_note(*db, {true, std::uint32_t(other)}, 0, 1600, 1, "other controller");
        // A range starting exactly at the note's time includes it, and the other controller's note
        // on channel 0 is left out.
        Rows notes = query_notes(*db, scope, {0, 1}, 1500.25, 2000);
        QCOMPARE(notes.size(), std::size_t(1));
        QCOMPARE(to_double(notes[0]["time"]), 1500.25);
        QCOMPARE(to_double(notes[0]["value"]), 1149.5);
        QCOMPARE(to_text(notes[0]["label"]), QStringLiteral("a, \"quoted\"\nnote"));
        // Another controller's notes are out of reach: the change is refused.
        QVERIFY_EXCEPTION_THROWN(
            update_note_label(*db, {true, std::uint32_t(other)}, id, "another controller's edit"),
            DatabaseError);
        // Deleting through another controller's scope is refused just as editing is, and the note
        // stays in place for the edits that follow.
        QVERIFY_EXCEPTION_THROWN(delete_note(*db, {true, std::uint32_t(other)}, id), DatabaseError);
        update_note_label(*db, scope, id, "changed");
        QCOMPARE(to_text(query_notes(*db, scope, {0}, 0, 2000)[0]["label"]),
                 QStringLiteral("changed"));
        delete_note(*db, scope, id);
        QVERIFY(query_notes(*db, scope, {0}, 0, 2000).empty());
    }

    // A note is changed and deleted alone, or not at all, whatever the file's note ids.
    void notes_change_one_by_one_data() {
        // Each table value is the id column declaration, and after an optional "|" the text that
        // follows the column list.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("ids");   // of the two notes there, as SQL values
        QTest::addColumn<bool>("alone");    // the first can be changed without the second
        QTest::addColumn<qint64>("added");  // the id a note added then gets
        QTest::newRow("row ids") << "id INTEGER PRIMARY KEY"
                                 << "1, 2" << true << qint64(3);
        // The id of the note deleted (3) is never handed out again.
        QTest::newRow("row ids counted up") << "id INTEGER PRIMARY KEY AUTOINCREMENT"
                                            << "3, 2" << true << qint64(4);
        // Two notes with id 7 cannot be told apart, so both the edit and the delete are refused; a
        // new note gets 8, one above the highest id.
        QTest::newRow("repeated id") << "id INTEGER"
                                     << "7, 7" << false << qint64(8);
        // A NULL id leaves the first note unreachable; first becomes 0, so both calls are refused.
        QTest::newRow("no id") << "id INTEGER"
                               << "NULL, 2" << false << qint64(3);
        QTest::newRow("INT PRIMARY KEY") << "id INT PRIMARY KEY"
                                         << "1, 2" << true << qint64(3);
        QTest::newRow("INTEGER PRIMARY KEY DESC") << "id INTEGER PRIMARY KEY DESC"
                                                  << "1, 2" << true << qint64(3);
        QTest::newRow("no row ids") << "id INTEGER PRIMARY KEY|WITHOUT /* x */ ROWID"
                                    << "1, 2" << true << qint64(3);
        // Text ids still match the numeric id given, and a new note gets 3.
        QTest::newRow("text ids") << "id TEXT"
                                  << "'1', '2'" << true << qint64(3);
    }
    void notes_change_one_by_one() {
        QFETCH(QString, table);
        QFETCH(QString, ids);
        QFETCH(bool, alone);
        QFETCH(qint64, added);
        auto db = fresh_db("notes.db");
        // Replaces the schema's note table with the layout of this data row.
        db->execute("DROP TABLE note");
        // The id column, and after a "|" what follows the columns.
        db->execute("CREATE TABLE note (" + table.section('|', 0, 0) +
                    ", channel, time, value, label) " + table.section('|', 1));
        const QStringList id = ids.split(", ");
        for (int i = 0; i < 2; ++i) {
            db->execute(QStringLiteral("INSERT INTO note VALUES (%1, 0, %2, 900, 'note %2')")
                            .arg(id[i])
                            .arg(i + 1));
        }
        const auto labels = [&] {
            QStringList all;
            for (const Record& r : db->get_rows("SELECT label FROM note ORDER BY time")) {
                all << to_text(r["label"]);
            }
            return all;
        };
        // A NULL id maps to 0 and the quotes of text ids are stripped, so first is the number to
        // ask for.
        const std::int64_t first = id[0] == "NULL" ? 0 : QString(id[0]).remove('\'').toLongLong();
        if (alone) {
            update_note_label(*db, {}, first, "changed");
            QCOMPARE(labels(), (QStringList{"changed", "note 2"}));
            delete_note(*db, {}, first);
            QCOMPARE(labels(), QStringList{"note 2"});
        } else {
            QVERIFY_EXCEPTION_THROWN(update_note_label(*db, {}, first, "changed"), DatabaseError);
            QVERIFY_EXCEPTION_THROWN(delete_note(*db, {}, first), DatabaseError);
            QCOMPARE(labels(), (QStringList{"note 1", "note 2"}));
        }
        // A new note gets an id of its own, which changes it alone.
        QCOMPARE(qint64(insert_note(*db, {}, 0, 3, 950, "added")), added);
        update_note_label(*db, {}, added, "added, changed");
        QVERIFY(labels().endsWith("added, changed"));
        delete_note(*db, {}, added);
        // When the first note was deleted only "note 2" remains; otherwise both original notes
        // remain.
        QCOMPARE(labels().size(), alone ? 1 : 2);
    }

    // Addresses kept as whole numbers of any storage class the column gives them are
    // offered, and their cycles found.
    void addresses_of_any_storage_data() {
        // The ip column is declared with each type and written through a cast, so the same whole
        // numbers end up as integers, reals or text.
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("stored");  // how the values are written
        QTest::newRow("integer") << "INTEGER"
                                 << "?";
        QTest::newRow("real") << "REAL"
                              << "?";
        QTest::newRow("numeric, written as text") << "NUMERIC"
                                                  << "CAST(? AS TEXT)";
        QTest::newRow("text") << "TEXT"
                              << "?";
        QTest::newRow("no type, written as reals") << ""
                                                   << "CAST(? AS REAL)";
    }
    void addresses_of_any_storage() {
        QFETCH(QString, declared);
        QFETCH(QString, stored);
        // One file per data row, removed first, so storage classes never share a file.
        const QString name = QStringLiteral("addresses %1.db").arg(QTest::currentDataTag());
        QFile::remove(name);
        DB db(name);
        create_controller_schema(db, true);
        db.execute("DROP TABLE point");
        db.execute(
            "CREATE TABLE point (id INTEGER PRIMARY KEY, channel INTEGER, type INTEGER, "
            "value REAL, time INTEGER, is_running INTEGER, ip " +
            declared + ")");
        const std::int64_t first = ip_to_decimal("10.0.0.5"), second = ip_to_decimal("10.0.0.6");
        // Each address gets 40 readings a second apart, running for i from 10 to 29, which makes
        // one cycle that starts at 10000.
        for (int i = 0; i < 40; ++i) {
            for (const std::int64_t ip : {first, second}) {
                db.execute(
                    "INSERT INTO point (channel, type, value, time, is_running, ip) "
                    "VALUES (0, 0, 900, ?, ?, " +
                        stored + ")",
                    {std::int64_t{1000} * i, std::int64_t{i >= 10 && i < 30}, ip});
            }
        }
        QCOMPARE(query_controller_addresses(db),
                 (std::vector<std::uint32_t>{std::uint32_t(first), std::uint32_t(second)}));
        // The cycle must be found even when the stored address is not an integer and the filter
        // compares it with a number.
        const auto cycles = get_cycles_for_channel(db, {true, std::uint32_t(second)}, "Ch 1");
        QCOMPARE(cycles.size(), std::size_t(1));
        QCOMPARE(cycles[0].start_time, 10000.0);
    }

    void serial_number_of_a_controller_file() {
        auto with = fresh_db("with.db");
        QVERIFY(!query_serial_number(*with, {}));
        insert_serial_number(*with, "QX-1");
        QCOMPARE(query_serial_number(*with, {}), std::optional<QString>("QX-1"));
        QFile::remove("without.db");
        DB without("without.db");
        // The third argument set to false leaves out the serial number table, and asking for the
        // serial number then throws instead of returning nothing.
        create_controller_schema(without, false, false);
        QVERIFY_EXCEPTION_THROWN(query_serial_number(without, {}), DatabaseError);
    }

    void a_file_that_is_not_a_database_is_left_alone() {
        const QByteArray junk = "This is not an SQLite file, just some text.\n";
        QFile file("junk-DB.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 200 copies of plain text, large enough to look like a database file but holding no
        // SQLite header.
        file.write(junk.repeated(200));
        file.close();
        {
            // Both a write and a read must fail with DatabaseError; the block closes the handle
            // before the file is read back.
            DB db("junk-DB.db");
            QVERIFY_EXCEPTION_THROWN(insert_note(db, {}, 0, 1, 1, "x"), DatabaseError);
            QVERIFY_EXCEPTION_THROWN(get_cycles_for_channel(db, {}, "Ch 1"), DatabaseError);
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes must be unchanged, so opening it must not have turned it into a
        // database.
        QCOMPARE(file.readAll(), junk.repeated(200));
    }
};

// A main without a GUI application, since no case here needs widgets.
QTEST_GUILESS_MAIN(TestControllerDb)
#include "test_controller_db.moc"
