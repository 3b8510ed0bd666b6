/*
 * Exercises the store layer against real SQLite files in the working directory. It covers the DB
 * wrapper's value kinds, its one-statement rule, open modes, busy waiting and commits, the
 * logger's line format and excerpt cutting, the reporttool schema and its setting, calibration,
 * logo and attachment helpers, zlib storage of files, and the merge of ascending runs. Each slot
 * opens its own database file, and cleanup deletes every plain file in the directory after each
 * test, so no test sees another's files. Data-driven slots pair a _data table with a slot that
 * fetches each row.
 */
#include <sqlite3.h>
#include <zlib.h>
#include <QFile>
#include <QtTest>

#include "store/compressed_file.h"
#include "store/db.h"
#include "store/logger.h"
#include "store/reporttool_db.h"
#include "store/sorted_runs.h"
#include "store/version.h"

Q_DECLARE_METATYPE(std::vector<double>)

using namespace qx;

namespace {

// Collects the CREATE statements of the user tables in creation order, skipping the table SQLite
// keeps for AUTOINCREMENT counters, so schema checks see only the tables the code made.
QStringList table_sql(DB& db) {
    QStringList out;
    for (const Record& row : db.get_rows(
             "SELECT sql FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
             "ORDER BY rowid")) {
        out << to_text(row["sql"]);
    }
    return out;
}

// Returns the file's whole contents; the result of open is not checked, so an unreadable file
// gives an empty array.
QByteArray read_file(const QString& path) {
    QFile f(path);
    f.open(QFile::ReadOnly);
    return f.readAll();
}

}  // namespace

class TestStore : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and deletes the plain files in the working directory, which
    // is why tests can reuse names such as reporttool.db; directories such as folder.db are not
    // listed by QDir::Files and stay.
    void cleanup() {
        for (const QString& f : QDir::current().entryList(QDir::Files)) {
            QFile::remove(f);
        }
    }

    void opening_creates_the_file_and_missing_tables_fail() {
        DB db("fresh.db");
        QVERIFY(QFile::exists("fresh.db"));
        // The same query runs twice: once to check the exception type, then again to read its
        // message, which carries SQLite's own error text.
        QVERIFY_EXCEPTION_THROWN(db.get_rows("SELECT * FROM missing_table"), DatabaseError);
        try {
            db.get_rows("SELECT * FROM missing_table");
        } catch (const DatabaseError& e) {
            QVERIFY(QString(e.what()).contains("no such table: missing_table"));
        }
    }

    void values_keep_their_kind_and_text_round_trips() {
        DB db("kinds.db");
        // Columns are declared without types, so SQLite keeps each value in the kind it was bound
        // as and no column affinity converts it.
        db.execute("CREATE TABLE t (a, b, c, d, e)", {});
        // The text mixes quotes, separators, control characters and SQL fragments; bound as a
        // parameter it must be stored verbatim and the table must survive.
        const QString awkward = "it's a \"quoted\", comma,\nline\tbreak; DROP TABLE t; --";
        db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                   {std::int64_t(7), 7.0, awkward, QByteArray("\x00\x01", 2), std::monostate{}});
        Rows rows = db.get_rows("SELECT a, b, c, d, e FROM t");
        QCOMPARE(rows.size(), std::size_t(1));
        // 7 and 7.0 must come back as distinct kinds, so integer and real are not merged on the
        // way out.
        QVERIFY(std::holds_alternative<std::int64_t>(rows[0]["a"]));
        QVERIFY(std::holds_alternative<double>(rows[0]["b"]));
        QCOMPARE(std::get<QString>(rows[0]["c"]), awkward);
        QCOMPARE(std::get<QByteArray>(rows[0]["d"]), QByteArray("\x00\x01", 2));
        QVERIFY(is_null(rows[0]["e"]));
        // A bound value that matches nothing gives an empty Rows, not an error.
        QVERIFY(db.get_rows("SELECT a FROM t WHERE a = ?", {std::int64_t(8)}).empty());
    }

    // Only one statement, with one value per placeholder, ever runs through one call.
    void statements_and_values_must_match_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("values");
        // Each row pairs SQL with a count of values to bind; the first has two statements, so it
        // must be refused even though its one placeholder gets one value.
        QTest::newRow("two statements") << "INSERT INTO t VALUES (?); DELETE FROM t" << 1;
        QTest::newRow("a query after a write") << "DELETE FROM t; SELECT 1" << 0;
        QTest::newRow("a value missing") << "INSERT INTO t VALUES (?)" << 0;
        QTest::newRow("a value too many") << "DELETE FROM t" << 1;
        // Only whitespace and a separator: a call with no statement at all also fails.
        QTest::newRow("no statement") << "  ;  " << 0;
    }
    void statements_and_values_must_match() {
        QFETCH(QString, sql);
        QFETCH(int, values);
        DB db("one.db");
        db.execute("CREATE TABLE IF NOT EXISTS t (a)");
        db.execute("DELETE FROM t");
        db.execute("INSERT INTO t VALUES (?);  ", {std::int64_t(1)});  // a closing ";" is fine
        // Builds as many copies of the integer 2 as the row asks for.
        const Values given(std::size_t(values), Value(std::int64_t(2)));
        // Both entry points must refuse every case, and the single seeded row must remain
        // afterwards, so no part of a refused call took effect.
        QVERIFY_EXCEPTION_THROWN(db.execute(sql, given), DatabaseError);
        QVERIFY_EXCEPTION_THROWN(db.get_rows(sql, given), DatabaseError);
        QCOMPARE(db.get_rows("SELECT a FROM t").size(), std::size_t(1));
    }

    void a_file_that_must_exist_is_never_created() {
        // With false as the second argument, only an existing file is opened; the constructor
        // throws instead of creating one.
        QVERIFY_EXCEPTION_THROWN(DB("absent.db", false), DatabaseError);
        QVERIFY(!QFile::exists("absent.db"));
        // A directory with a database name also fails, so the path existing is not enough.
        QDir().mkdir("folder.db");
        QVERIFY_EXCEPTION_THROWN(DB("folder.db", false), DatabaseError);
    }

    // A file named like an SQLite URI is opened as the file of that name, never as the
    // file its escapes name.
    void a_file_named_like_a_uri_is_that_file() {
        {
            // A separate database with its own row is written first, so the check below can tell
            // which file the odd name reached.
            DB elsewhere("elsewhere.db");
            elsewhere.execute("CREATE TABLE place (name TEXT)");
            elsewhere.execute("INSERT INTO place VALUES ('elsewhere')");
        }
        const QString odd = "file:%65lsewhere.db?y=-DB.db";
        {
            DB named(odd);
            named.execute("CREATE TABLE place (name TEXT)");
            named.execute("INSERT INTO place VALUES ('named')");
        }
        // The literal name must exist on disk and, reopened as an existing file, hold the row
        // written through it.
        QVERIFY(QFile::exists(odd));
        QCOMPARE(DB(odd, false).get_rows("SELECT name FROM place").front()["name"],
                 Value(QString("named")));
    }

    void duplicate_column_names_keep_the_later_value() {
        DB db("dup.db");
        // Two result columns share the name x: the row keeps one entry per name, in the first
        // one's position, holding the later value, 3.
        Rows rows = db.get_rows("SELECT 1 AS x, 2 AS y, 3 AS x");
        QCOMPARE(rows[0].columns().size(), std::size_t(2));
        QCOMPARE(to_int(rows[0]["x"]), std::int64_t(3));
        QCOMPARE(rows[0].columns()[0].first, QString("x"));
    }

    void empty_values_run_as_no_values_and_writes_are_committed() {
        {
            DB db("commit.db");
            // An explicitly empty Values list behaves like passing no values.
            db.execute("CREATE TABLE t (a)", Values{});
            // For one inserted row execute returns 1.
            QCOMPARE(db.execute("INSERT INTO t VALUES (1)", Values{}), std::int64_t(1));
        }
        // A second connection, opened after the first is destroyed, sees the row, so writes are
        // not left in an open transaction.
        DB other("commit.db");
        QCOMPARE(other.get_rows("SELECT a FROM t").size(), std::size_t(1));
    }

    void a_lock_held_elsewhere_fails_after_waiting() {
        DB db("locked.db");
        db.execute("CREATE TABLE t (a)");
        // A raw sqlite3 connection takes an exclusive lock, so the wrapper's insert must wait out
        // its busy timeout and then throw.
        sqlite3* holder = nullptr;
        sqlite3_open("locked.db", &holder);
        sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        QElapsedTimer waited;
        waited.start();
        QVERIFY_EXCEPTION_THROWN(db.execute("INSERT INTO t VALUES (1)"), DatabaseError);
        // The check lets the measured wait fall up to 100 ms short of DB::BUSY_TIMEOUT_MS.
        QVERIFY(waited.elapsed() >= DB::BUSY_TIMEOUT_MS - 100);
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        // After the holder rolls back and closes, the same wrapper writes again, so a failed wait
        // leaves it usable.
        db.execute("INSERT INTO t VALUES (1)");
    }

    void debug_line_format_data() {
        // Input is microseconds since the epoch; expected lines show local time, a six-digit
        // fraction only when microseconds are nonzero, and two spaces after the level.
        QTest::addColumn<qint64>("epoch_us");
        QTest::addColumn<QString>("expected");
        // 2024-07-01 12:00:00 UTC is 14:00 in Berlin (summer time).
        QTest::newRow("whole second")
            << qint64(1719835200000000) << "2024-07-01 14:00:00 DEBUG:  hello";
        QTest::newRow("microseconds")
            << qint64(1719835200000042) << "2024-07-01 14:00:00.000042 DEBUG:  hello";
        // 2024-01-15 12:00:00.5 UTC is 13:00:00.5 in Berlin (winter time).
        QTest::newRow("winter") << qint64(1705320000500000)
                                << "2024-01-15 13:00:00.500000 DEBUG:  hello";
    }
    void debug_line_format() {
        QFETCH(qint64, epoch_us);
        QFETCH(QString, expected);
        QCOMPARE(format_debug_line(epoch_us, "hello"), expected);
    }

    // log_excerpt keeps values of up to 200 characters whole; a longer one keeps its first 200,
    // then an ellipsis and the full length in parentheses.
    void log_excerpt_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("logged");
        // This character lies outside the BMP, so it takes two UTF-16 units in a QString, yet it
        // counts as one character both in the cut and in the reported length.
        const QString fire = QString::fromUtf8("\U0001F525");
        QTest::newRow("short") << "Ch 1"
                               << "Ch 1";
        QTest::newRow("200 characters") << QString(200, 'a') << QString(200, 'a');
        QTest::newRow("201 characters")
            << QString(201, 'a')
            << QString(200, 'a') + QString::fromUtf8("\u2026 (201 characters)");
        QTest::newRow("a megabyte")
            << QString(1000000, 'v')
            << QString(200, 'v') + QString::fromUtf8("\u2026 (1000000 characters)");
        QTest::newRow("outside the BMP, 200 characters")
            << fire.repeated(200) << fire.repeated(200);
        // A leading a plus 300 such characters makes 301; the excerpt keeps a and 199 of them, 200
        // in all, and never half of a surrogate pair.
        QTest::newRow("outside the BMP, cut whole")
            << "a" + fire.repeated(300)
            << "a" + fire.repeated(199) + QString::fromUtf8("\u2026 (301 characters)");
    }
    void log_excerpt() {
        QFETCH(QString, value);
        QFETCH(QString, logged);
        QCOMPARE(qx::log_excerpt(value), logged);
    }

    void new_database_has_the_five_tables_in_order() {
        // open_reporttool_db opens reporttool.db in the working directory and creates the tables
        // on a new file; startsWith lets each definition carry trailing text.
        auto db = open_reporttool_db();
        const QStringList sql = table_sql(*db);
        QCOMPARE(sql.size(), 5);
        QVERIFY(
            sql[0].startsWith("CREATE TABLE calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT NOT "
                              "NULL, certificate_pdf_blob BLOB NOT NULL, valid_from INTEGER, "
                              "valid_to INTEGER, serial_number TEXT, name TEXT)"));
        QVERIFY(sql[1].startsWith(
            "CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT, "
            "report_date TEXT, deleted INTEGER, report_snapshot_json TEXT NOT NULL)"));
        QVERIFY(
            sql[2].startsWith("CREATE TABLE logos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "logo_png_blob BLOB NOT NULL, name TEXT)"));
        QVERIFY(sql[3].startsWith(
            "CREATE TABLE settings (name TEXT NOT NULL PRIMARY KEY, value TEXT, type TEXT)"));
        QVERIFY(
            sql[4].startsWith("CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "attachment_pdf_blob BLOB, name TEXT, datetime TEXT)"));
    }

    void an_existing_database_is_taken_as_it_is() {
        {
            DB raw("reporttool.db");
            // A file that already holds any table gets no further tables, so only this one-column
            // attachments table exists, and writing the version record fails.
            raw.execute("CREATE TABLE attachments (id INTEGER PRIMARY KEY)");
        }
        auto db = open_reporttool_db();
        QCOMPARE(table_sql(*db).size(), 1);
        QVERIFY_EXCEPTION_THROWN(write_version_record(*db), DatabaseError);
    }

    void settings_are_keyed_by_name_alone() {
        auto db = open_reporttool_db();
        // write_setting takes a name, a type and a value, and the name alone is the key, so the
        // third call replaces the first row's type and value.
        write_setting(*db, "settings_y_grid", "settings", "100");
        write_setting(*db, "Customer", "title_fields", "ACME");
        write_setting(*db, "settings_y_grid", "title_fields", "grid as a title");
        write_setting(*db, "Customer", "title_fields", "ACME");
        // After that replacement no row has type settings, while the call without a type returns
        // both names in the order shown.
        QVERIFY(get_preferences(*db, "settings").empty());
        auto titles = get_preferences(*db);
        QCOMPARE(titles.keys(), (std::vector<QString>{"settings_y_grid", "Customer"}));
        // Two rows only: the repeated writes updated rows rather than adding them.
        QCOMPARE(db->get_rows("SELECT name FROM settings").size(), std::size_t(2));

        // Deletes the title fields whose names are not listed; an empty list deletes them all.
        delete_title_fields_except(*db, {"Customer"});
        QCOMPARE(get_preferences(*db).keys(), std::vector<QString>{"Customer"});
        delete_title_fields_except(*db, {});
        QVERIFY(get_preferences(*db).empty());

        // The version record is a settings row named report_tool_version holding VERSION.
        write_version_record(*db);
        QCOMPARE(to_text(db->get_rows("SELECT value FROM settings WHERE name = ?",
                                      {QString("report_tool_version")})[0]["value"]),
                 VERSION);
    }

    void stored_files_come_back_byte_for_byte() {
        auto db = open_reporttool_db();
        // A thousand numbered lines make a body that is both large and repetitive.
        QByteArray pdf("%PDF-1.4\n");
        for (int i = 0; i < 1000; ++i) {
            pdf += QByteArray::number(i) + " 0 obj\n";
        }
        const std::int64_t cert =
            insert_calibration(*db, pdf, "2026-01-05", "2027-01-04", "SN-1", "cal.pdf");
        QCOMPARE(*get_cert_bytes(*db, cert), pdf);
        // An id with no row gives an empty optional rather than throwing.
        QVERIFY(!get_cert_bytes(*db, cert + 1));
        Rows certs = list_calibrations(*db);
        // Dates passed as text come back as text.
        QCOMPARE(std::get<QString>(certs[0]["valid_from"]), QString("2026-01-05"));

        // One zlib stream at the default level, exactly as zlib's one-call API makes it.
        const QByteArray stored = std::get<QByteArray>(db->get_rows(
            "SELECT certificate_pdf_blob FROM calibrations")[0]["certificate_pdf_blob"]);
        // compressBound sizes the buffer for the worst case, and truncate trims it to the length
        // compress2 wrote.
        QByteArray expected(int(compressBound(pdf.size())), '\0');
        uLongf size = expected.size();
        compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                  reinterpret_cast<const Bytef*>(pdf.constData()), pdf.size(), 6);
        expected.truncate(int(size));
        QCOMPARE(stored, expected);
        // Dropping the last three bytes leaves the stream incomplete, and plain text is no zlib
        // stream at all; decompress_file throws for both.
        QVERIFY_EXCEPTION_THROWN(decompress_file(stored.left(stored.size() - 3)),
                                 std::runtime_error);
        QVERIFY_EXCEPTION_THROWN(decompress_file("not zlib"), std::runtime_error);
    }

    void logo_and_attachment_rows() {
        auto db = open_reporttool_db();
        // With no logo stored, get_logo_bytes gives an empty optional.
        QVERIFY(!get_logo_bytes(*db));
        insert_logo(*db, "first", "a.png");
        // Deleting before the second insert leaves only one logo row, the latest.
        delete_logos(*db);
        insert_logo(*db, "second", "b.png");
        QCOMPARE(db->get_rows("SELECT id FROM logos").size(), std::size_t(1));
        QCOMPARE(*get_logo_bytes(*db), QByteArray("second"));

        const auto a = insert_attachment(*db, "a.pdf", "A", "2026-12-15T10:00:00");
        // remove_attachment hides the row from list_attachments but keeps it in the table.
        remove_attachment(*db, a);
        QVERIFY(list_attachments(*db).empty());
        QCOMPARE(db->get_rows("SELECT id FROM attachments").size(), std::size_t(1));
        const auto b = insert_attachment(*db, "b.pdf", "B", "2026-12-15T10:00:01");
        // AUTOINCREMENT does not reuse ids, so b exceeds a.
        QVERIFY(b > a);
        QCOMPARE(*get_attachment_bytes(*db, b), QByteArray("B"));
    }

    void a_file_that_is_not_a_database_is_refused_and_left_alone() {
        {
            // A text file takes the database's name before any open.
            QFile f("reporttool.db");
            f.open(QFile::WriteOnly);
            f.write("this is a text file, not a database\n");
        }
        const QByteArray before = read_file("reporttool.db");
        try {
            open_reporttool_db();
            QFAIL("opening should fail");
        } catch (const DatabaseError& e) {
            // The error names both the file and SQLite's complaint.
            QVERIFY(QString(e.what()).contains("reporttool.db"));
            QVERIFY(QString(e.what()).contains("not a database"));
        }
        // The bytes are unchanged, so the failed open wrote nothing, not even a schema.
        QCOMPARE(read_file("reporttool.db"), before);
    }

    // Ascending runs merged pairwise give what a sort gives, whatever the runs.
    void runs_merge_to_a_sort_data() {
        QTest::addColumn<std::vector<double>>("values");
        std::vector<double> many;
        for (int i = 0; i < 5000; ++i) {
            many.push_back(double((i * 7919) % 1013) / 10);  // runs of every length, repeats
        }
        std::vector<double> curves;
        for (int curve = 0; curve < 5; ++curve) {  // an odd number of runs
            for (int i = 0; i < 100; ++i) {
                // Each curve rises in steps of 2 from an offset of curve * 0.5, so the five runs
                // interleave once merged.
                curves.push_back(i * 2.0 + curve * 0.5);
            }
        }
        QTest::newRow("none") << std::vector<double>{};
        QTest::newRow("one") << std::vector<double>{3};
        QTest::newRow("in order") << std::vector<double>{1, 2, 2, 3};
        // Strictly descending input breaks into runs of one element each.
        QTest::newRow("descending") << std::vector<double>{5, 4, 3, 2, 1, 0};
        // The drop from 4 to 2.5 splits this into the runs 1, 2, 3, 4 and 2.5, 3.5, 5.
        QTest::newRow("clock back once") << std::vector<double>{1, 2, 3, 4, 2.5, 3.5, 5};
        QTest::newRow("curves one after another") << curves;
        QTest::newRow("many short runs") << many;
    }
    void runs_merge_to_a_sort() {
        QFETCH(std::vector<double>, values);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // sort_ascending_runs sorts the vector in place, and the result must equal the copy that
        // std::sort ordered.
        sort_ascending_runs(values);
        QCOMPARE(values, sorted);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
