/*
 * Checks how report data records each chart's readings: make_report_data reads the chart's curves
 * over its range from the controller file, encodes them in a canonical byte form and stores a
 * count and SHA-256 in the manifest, and a separate Python script must reach the same count and
 * digest from the same file. The cases build files with fill() in the test's working folder, then
 * check digests, shared readings files, files outside the folder, a moved reading, counts of
 * differences from compare_readings, and the messages read_manifest raises on bad input. No window
 * is created.
 */
#include <QDir>
#include <QProcess>
#include <QtTest>

#include "demo_data.h"
#include "report/manifest.h"
#include "store/controller_db.h"
#include "store/kept_summaries.h"
#include "store/version.h"

using namespace qx;

// The manifest of a report's charts and the canonical form of their readings.

namespace {

// A time in milliseconds since the epoch, the unit point.time is given in by these tests.
constexpr double T0 = 1714629600000.0;

// The canonical form as the README gives it, in a few lines of Python: a change of the
// form in the program cannot pass unnoticed.
const char* const PYTHON_DIGEST = R"(
import hashlib, sqlite3, struct, sys
path, start, end, ip = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
def enc(v):
    if v is None: return b'\x00'
    if isinstance(v, int): return b'\x01' + struct.pack('>q', v)
    if isinstance(v, float): return b'\x02' + struct.pack('>d', v)
    if isinstance(v, str): v = v.encode(); return b'\x03' + struct.pack('>I', len(v)) + v
    return b'\x04' + struct.pack('>I', len(v)) + bytes(v)
sql = ('SELECT type, channel, time, value FROM point WHERE ((type = 0 AND channel IN (0, 1))'
       ' OR (type = 4 AND channel IN (0))) AND time BETWEEN ? AND ?')
args = [start, end]
if ip:
    a, b, c, d = map(int, ip.split('.'))
    sql += ' AND ip = ?'
    args.append(a << 24 | b << 16 | c << 8 | d)
rows = sqlite3.connect(path).execute(sql, args)
records = sorted(b''.join(enc(v) for v in row) for row in rows)
print(len(records), hashlib.sha256(b''.join(records)).hexdigest())
)";

QString python_digest(const QString& path, double start, double end, const QString& ip) {
    QProcess p;
    // Times are passed with one decimal so the script parses them back to the same whole
    // millisecond values.
    p.start("python3", {"-c", PYTHON_DIGEST, path, QString::number(start, 'f', 1),
                        QString::number(end, 'f', 1), ip});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Readings of Ch 1, Ch 2 and TC 1, with damaged values, a gap, rows of another kind and
// rows outside the range.
void fill(DB& db, std::int64_t ip) {
    // Twenty minutes from T0: 19 Ch 1, 20 Ch 2 and 20 TC 1 readings fall in range, plus three
    // damaged readings and one duplicate below, 63 in all.
    for (int i = 0; i < 20; ++i) {
        const double t = T0 + i * 60000.0;
        if (i != 7) {  // a gap in Ch 1
            insert_reading(db, 0, 0, 300 + i * 10.5, t, 1, ip);
        }
        insert_reading(db, 1, 0, 295 + i * 10, t, 1, ip);
        insert_reading(db, 0, 4, 290 + i, t, 0, ip);
        // Channel 2 and type 1 rows are in the file but are not among the curves the chart shows,
        // so neither may be counted.
        insert_reading(db, 2, 0, 999, t, 1, ip);  // a channel the chart does not show
        insert_reading(db, 0, 1, 111, t, 1, ip);  // a kind that is never read
    }
    // One millisecond either side of the chart's range, which both ends include.
    insert_reading(db, 0, 0, 5, T0 - 1, 1, ip);               // before the range
    insert_reading(db, 0, 0, 5, T0 + 19 * 60000 + 1, 1, ip);  // after it
    const Value damaged[] = {Value{}, Value{QStringLiteral("ERR")},
                             Value{QByteArray("\x01\x02", 2)}};
    int n = 0;
    for (const Value& v : damaged) {
        // Each is inserted as a number at times a millisecond apart and then overwritten with the
        // damaged value.
        const std::int64_t id = insert_reading(db, 1, 0, 0, T0 + 90000.0 + n++, 1, ip);
        db.execute("UPDATE point SET value = ? WHERE id = ?", {v, id});
    }
    // A reading twice at one time: both count.
    insert_reading(db, 1, 0, 400, T0 + 120000.0, 1, ip);
}

// Curves Ch 1, Ch 2 and TC 1 over 20 whole minutes; the legend relabels Ch 2 as "Nozzle", the
// label expected for curves[1].
ChartEntry chart(const QString& controller_id, bool combined) {
    ChartEntry e;
    e.master_channel = "Ch 1";
    e.slave_channels = QStringList{"Ch 2"};
    e.thermocouples = QStringList{"TC 1"};
    e.chart_dt_start = T0;
    e.chart_dt_end = T0 + 19 * 60000.0;
    e.chart_custom_legend.set("Ch 2", LegendEntry{"#ff0000", "Nozzle"});
    e.serial = "QX-1";
    e.controller_id = controller_id;
    e.flag_multi_db = combined;
    return e;
}

}  // namespace

class TestReportManifest : public QObject {
    Q_OBJECT

private slots:
    void digest_is_the_documented_form_data() {
        QTest::addColumn<bool>("combined");
        QTest::newRow("controller file") << false;
        QTest::newRow("combined file") << true;
    }

    void digest_is_the_documented_form() {
        QFETCH(bool, combined);
        const QString dir = QDir::current().filePath(combined ? "combined" : "single");
        QDir().mkpath(dir);
        const QString id = combined ? "(10.0.0.31)" : "10.0.0.21";
        const QString path = QDir(dir).filePath(combined ? COMBINED_DB_FILE : "10.0.0.21-DB.db");
        {
            DB db(path);
            create_controller_schema(db, combined);
            if (combined) {
                // Another controller's rows come first and are shifted by 1, so their values
                // differ and a digest that took them in would not match.
                fill(db, ip_to_decimal("10.0.0.32"));  // another controller's rows
                db.execute("UPDATE point SET value = value + 1");
            }
            // The chosen controller's rows are written after the UPDATE, so they keep the values
            // fill gives.
            fill(db, combined ? std::int64_t(ip_to_decimal("10.0.0.31")) : -1);
        }
        ReportSnapshot report;
        report.store_chart("Weld 1", chart(id, combined));
        const ReportData data = make_report_data(report, dir);
        QCOMPARE(data.manifest.charts.size(), std::size_t(1));
        const ChartManifest& c = data.manifest.charts[0];
        QVERIFY2(!c.unread, qPrintable(c.unread.value_or("")));
        // 19 + 20 + 20 readings, three damaged ones and one twice at one time.
        QCOMPARE(*c.readings, std::int64_t(63));
        // The stored digest is recomputed from the returned bytes to prove they are what was
        // hashed.
        QCOMPARE(sha256_hex(data.readings[0]), *c.sha256);
        QCOMPARE(QString("%1 %2").arg(*c.readings).arg(*c.sha256),
                 python_digest(path, T0, T0 + 19 * 60000.0,
                               combined ? QString("10.0.0.31") : QString()));

        QCOMPARE(c.file, combined ? COMBINED_DB_FILE : QString("10.0.0.21-DB.db"));
        QCOMPARE(c.combined_address, combined ? std::optional<QString>("10.0.0.31") : std::nullopt);
        // Curves are listed master, slave, thermocouple, so index 2 is the type 4 curve.
        QCOMPARE(c.curves.size(), std::size_t(3));
        QCOMPARE(c.curves[1].label, QString("Nozzle"));
        QCOMPARE(c.curves[2].type, 4);

        // The manifest reads back as written.
        const Manifest back = read_manifest(write_manifest(data.manifest));
        QCOMPARE(back.program_version, VERSION);
        QCOMPARE(back.charts[0].sha256, c.sha256);
        QCOMPARE(back.charts[0].start_ms, T0);
        QCOMPARE(back.charts[0].curves[1].label, QString("Nozzle"));
    }

    void a_missing_file_is_noted_not_fatal() {
        ReportSnapshot report;
        report.store_chart("Weld 1", chart("10.9.9.9", false));
        const ReportData data = make_report_data(report, QDir::currentPath());
        QVERIFY(data.manifest.charts[0].unread);
        QVERIFY(!data.manifest.charts[0].sha256);
        // Noting the missing file must not create it.
        QVERIFY(!QFile::exists("10.9.9.9-DB.db"));
    }

    // A controller file outside the folder is never read, and the manifest stays readable.
    void a_file_outside_the_folder_is_not_read() {
        QDir().mkpath("secret");
        QDir().mkpath("work");
        {
            DB db("secret/x-DB.db");
            create_controller_schema(db, false);
            fill(db, -1);
        }
        ReportSnapshot report;
        // The controller id climbs out of the work folder into a sibling folder.
        report.store_chart("Weld 1", chart("../secret/x", false));
        const ReportData data = make_report_data(report, QDir::current().filePath("work"));
        const ChartManifest& c = data.manifest.charts[0];
        QVERIFY(c.unread);
        QVERIFY(!c.sha256);
        QVERIFY(data.readings[0].isEmpty());
        // The note about the refused file also survives a write and read of the manifest.
        QCOMPARE(read_manifest(write_manifest(data.manifest)).charts[0].unread, c.unread);
    }

    void charts_of_the_same_readings_share_them() {
        {
            DB db("10.0.0.21-DB.db");
            create_controller_schema(db, false);
            fill(db, -1);
        }
        ReportSnapshot report;
        report.store_chart("Weld 1", chart("10.0.0.21", false));
        // The same curves with master and slave swapped read the same rows, so the chart reuses
        // the first chart's readings file and digest.
        ChartEntry swapped = chart("10.0.0.21", false);  // the same curves, another order
        swapped.master_channel = "Ch 2";
        swapped.slave_channels = QStringList{"Ch 1"};
        report.store_chart("Weld 2", swapped);
        ChartEntry later = chart("10.0.0.21", false);
        // Starting a minute later drops the first minute's readings, so this chart gets a file of
        // its own and fewer readings.
        later.chart_dt_start += 60000;
        report.store_chart("Weld 3", later);
        ChartEntry fewer = chart("10.0.0.21", false);
        // Without TC 1 the thermocouple's readings drop out.
        fewer.thermocouples.clear();
        report.store_chart("Weld 4", fewer);

        const ReportData data = make_report_data(report, QDir::currentPath());
        const auto& charts = data.manifest.charts;
        QCOMPARE(charts[1].readings_file, charts[0].readings_file);
        QCOMPARE(charts[1].sha256, charts[0].sha256);
        QCOMPARE(charts[1].readings, charts[0].readings);
        QCOMPARE(data.readings[1], data.readings[0]);
        QCOMPARE(charts[2].readings_file, QString("chart-3-readings.bin"));
        QCOMPARE(charts[3].readings_file, QString("chart-4-readings.bin"));
        QVERIFY(*charts[2].readings < *charts[0].readings);
        QVERIFY(*charts[3].readings < *charts[0].readings);
        for (std::size_t i = 0; i < charts.size(); ++i) {
            QCOMPARE(sha256_hex(data.readings[i]), *charts[i].sha256);
            // Reading the stored file back must give the digest stored for every chart, including
            // the one that shares a file.
            QCOMPARE(sha256_hex(read_chart_readings(charts[i], QDir::currentPath()).bytes),
                     *charts[i].sha256);
        }
    }

    // A file long enough to be narrowed to a range of row ids, summarised, then an early
    // reading's time changed in place into the chart's range and a reading logged: the
    // summary still stands for the window, but the digest reads exactly the rows in range.
    void a_reading_moved_into_the_range_is_read() {
        // One reading per minute with value 20 from T0, written by a recursive query in one
        // statement.
        constexpr std::int64_t ROWS = 120000;
        QDir().mkpath("moved");
        const QString dir = QDir::current().filePath("moved");
        const QString path = QDir(dir).filePath("10.0.0.21-DB.db");
        {
            DB db(path);
            create_controller_schema(db, false);
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
                " INSERT INTO point (channel, type, value, time, is_running)"
                " SELECT 0, 0, 20, ? + i * 60000, 0 FROM n",
                {ROWS, T0});
        }
        ChartEntry entry = chart("10.0.0.21", false);
        // The range spans minutes 100000 to 100060, both ends included, so 61 readings.
        entry.chart_dt_start = T0 + 100000 * 60000.0;
        entry.chart_dt_end = entry.chart_dt_start + 60 * 60000.0;
        ReportSnapshot report;
        report.store_chart("Weld 1", entry);
        {
            DB db(path, false, true);
            QVERIFY(readings_summary(db));
        }
        QCOMPARE(*make_report_data(report, dir).manifest.charts[0].readings, std::int64_t(61));
        {
            DB db(path, false);
            // Row 1025 lies far before the range; its time is moved 30 s inside it, giving 62.
            db.execute("UPDATE point SET time = ? WHERE id = 1025", {entry.chart_dt_start + 30000});
            // The new reading lies one minute after the last row, outside the range; it makes the
            // file grow.
            insert_reading(db, 0, 0, 20, T0 + ROWS * 60000.0, 0);
            const ReadingsSummary* summary = readings_summary(db);
            QVERIFY(summary && summary->time_order.follows);  // trusted again: the file grew
        }
        const ReportData data = make_report_data(report, dir);
        QCOMPARE(*data.manifest.charts[0].readings, std::int64_t(62));
        QCOMPARE(read_chart_readings(data.manifest.charts[0], dir).count, std::int64_t(62));
    }

    // "first" is the time of the first difference, -1 when there is none.
    void differences_are_counted_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("added");
        QTest::addColumn<double>("first");
        QTest::newRow("none") << "" << 0 << 0 << 0 << -1.0;
        QTest::newRow("value") << "UPDATE point SET value = 1 WHERE channel = 1 AND time = ?" << 1
                               << 0 << 0 << T0 + 300000;
        QTest::newRow("value to text")
            << "UPDATE point SET value = 'x' WHERE channel = 1 AND time = ?" << 1 << 0 << 0
            << T0 + 300000;
        // Every TC 1 reading from minute 5 on is deleted, minutes 5 to 19: 15 missing.
        QTest::newRow("removed") << "DELETE FROM point WHERE type = 4 AND time >= ?" << 0 << 15 << 0
                                 << T0 + 300000;
        QTest::newRow("added")
            << "INSERT INTO point (channel, type, value, time) VALUES (0, 0, 1, ?)" << 0 << 0 << 1
            << T0 + 300000;
        // Moving a reading's time counts as one missing and one added, not as a change.
        QTest::newRow("time moved")
            << "UPDATE point SET time = time + 1 WHERE type = 4 AND time = ?" << 0 << 1 << 1
            << T0 + 300000;
    }

    void differences_are_counted() {
        QFETCH(QString, change);
        QFETCH(int, changed);
        QFETCH(int, missing);
        QFETCH(int, added);
        QFETCH(double, first);
        // Each data row gets its own folder named after its tag, so files from other rows do not
        // mix.
        const QString dir = QDir::current().filePath(QTest::currentDataTag());
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath("10.0.0.21-DB.db");
        {
            DB db(path);
            create_controller_schema(db, false);
            fill(db, -1);
        }
        ReportSnapshot report;
        report.store_chart("Weld 1", chart("10.0.0.21", false));
        const ReportData made = make_report_data(report, dir);
        if (!change.isEmpty()) {
            DB db(path);
            // The change is made after the report data is built, so the stored readings are the
            // state before it.
            db.execute(change, {T0 + 300000});
        }
        const CanonicalReadings now = read_chart_readings(made.manifest.charts[0], dir);
        const ReadingsDiff diff = compare_readings(made.readings[0], now.bytes);
        QCOMPARE(diff.changed, std::int64_t(changed));
        QCOMPARE(diff.missing, std::int64_t(missing));
        QCOMPARE(diff.added, std::int64_t(added));
        QCOMPARE(diff.first_time.value_or(-1), first);
    }

    void bad_manifests_are_refused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QByteArray("%PDF") << "no report manifest";
        QTest::newRow("other json") << QByteArray("{\"kind\": \"x\"}") << "no report manifest";
        QTest::newRow("newer form")
            << QByteArray("{\"kind\": \"quellix-report-manifest\", \"digest_form\": 2}")
            << "newer version";
        QTest::newRow("damaged")
            << QByteArray(
                   "{\"kind\": \"quellix-report-manifest\", \"digest_form\": 1, "
                   "\"program_version\": \"v\", \"charts\": [{\"name\": 3}]}")
            << "damaged";
        QTest::newRow("file elsewhere")
            << QByteArray(
                   "{\"kind\": \"quellix-report-manifest\", \"digest_form\": 1, "
                   "\"program_version\": \"v\", \"charts\": [{\"name\": \"a\", "
                   "\"controller_id\": \"1.2.3.4\", \"serial\": null, "
                   "\"combined_address\": null, \"file\": \"../x.db\"}]}")
            << "outside the folder";
        QByteArray crowd = "{\"kind\": \"quellix-report-manifest\"";
        for (int i = 0; i < 10000; ++i) {
            crowd += ", \"m" + QByteArray::number(i) + "\": 0";
        }
        // The kind member plus 10,000 others makes 10,001 members, one over the limit.
        QTest::newRow("an object of 10,001 members") << crowd + "}"
                                                     << "more than 10000 members";
        const QByteArray deep = "{\"kind\": \"quellix-report-manifest\", \"x\": ";
        // 63 nested lists inside the top object are 64 levels and are accepted; reading then fails
        // on the missing digest_form.
        QTest::newRow("lists 64 deep") << deep + QByteArray(63, '[') + QByteArray(63, ']') + "}"
                                       << "digest_form";
        // One more list makes 65 levels, which is refused.
        QTest::newRow("lists 65 deep") << deep + QByteArray(64, '[') + QByteArray(64, ']') + "}"
                                       << "nests lists and objects more than 64 deep";
    }

    void bad_manifests_are_refused() {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        try {
            read_manifest(text);
            QFAIL("read");
        } catch (const ManifestError& e) {
            QVERIFY2(QString(e.what()).contains(message), e.what());
        }
    }

    void damaged_readings_are_refused() {
        // An integer tag followed by a single byte is too short to hold its eight-byte value.
        QVERIFY_EXCEPTION_THROWN(compare_readings(QByteArray("\x01\x00", 2), {}), ManifestError);
        // Tag 9 is none of the five tags the form uses.
        QVERIFY_EXCEPTION_THROWN(compare_readings(QByteArray("\x09", 1), {}), ManifestError);
        // Records of four empty values, and one of a whole number first, out of order.
        const QByteArray empty(4, '\0');
        // One record of an integer 0 (tag plus eight zero bytes) then three nulls, 12 bytes; its
        // first byte 1 sorts it after an all-null record.
        const QByteArray whole = '\x01' + QByteArray(11, '\0');
        QVERIFY_EXCEPTION_THROWN(compare_readings(whole + empty, {}), ManifestError);
        QVERIFY_EXCEPTION_THROWN(compare_readings({}, empty + whole + empty), ManifestError);
        // Many readings of one curve at one time pair up one by one.
        const ReadingsDiff diff = compare_readings(empty.repeated(1000000) + whole,
                                                   empty.repeated(999998) + whole + whole);
        QCOMPARE(diff.missing, std::int64_t(2));
        QCOMPARE(diff.added, std::int64_t(1));
        QCOMPARE(diff.changed, std::int64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestReportManifest)
#include "test_report_manifest.moc"
