/*
 * Tests the demo-data writer. One default run into "demo" is made first, and later cases read
 * those files to check serial numbers, controller addresses and the newest Ch 1 cycle's readings,
 * notes and names. Other cases write into their own folders ("kept", "refused", "again"). They
 * check that a failed run leaves earlier files byte-for-byte as they were and names the failing
 * file. They also check that out-of-range options are refused before any folder exists, that the
 * command-line tool rejects bad arguments with exit code 2, and that equal options give identical
 * files.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "demo_data.h"
#include "store/controller_db.h"

using namespace qx;

// What the demo folder must offer a person trying the tool: controllers with and
// without a serial number, the combined file, and a newest Ch 1 cycle with slaves,
// thermocouples, names and notes.
class TestDemoData : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other cases; files_and_serial_numbers, newest_cycle_of_ch1 and
    // same_seed_same_files all read the "demo" folder written here.
    void initTestCase() { write_demo_data("demo", DemoOptions{}); }

    void files_and_serial_numbers() {
        DB first("demo/10.0.0.21-DB.db");
        QVERIFY(query_serial_number(first, {}).has_value());
        DB second("demo/10.0.0.22-DB.db");
        // The .22 controller file carries no serial number, and asking for it throws rather than
        // returning an empty optional.
        QVERIFY_EXCEPTION_THROWN(query_serial_number(second, {}), DatabaseError);
        DB combined("demo/" + COMBINED_DB_FILE);
        const auto addresses = query_controller_addresses(combined);
        // The combined file lists exactly the two controllers .31 and .32 in this order, which the
        // indexes 0 and 1 below rely on.
        QCOMPARE(addresses, (std::vector<std::uint32_t>{ip_to_decimal("10.0.0.31"),
                                                        ip_to_decimal("10.0.0.32")}));
        QVERIFY(query_serial_number(combined, {true, addresses[0]}) !=
                query_serial_number(combined, {true, addresses[1]}));
    }

    // Data function for the next case, which runs once per row: the .22 file alone, and the
    // combined file with multi_db set.
    void newest_cycle_of_ch1_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("multi_db");
        QTest::newRow("controller file") << "demo/10.0.0.22-DB.db" << false;
        QTest::newRow("combined file") << "demo/QuellixDB.db" << true;
    }
    void newest_cycle_of_ch1() {
        QFETCH(QString, file);
        QFETCH(bool, multi_db);
        DB db(file);
        const ControllerScope scope{multi_db, ip_to_decimal("10.0.0.32")};
        const auto cycles = get_cycles_for_channel(db, scope, "Ch 1");
        QVERIFY(cycles.size() >= 5);
        QVERIFY(std::any_of(cycles.begin(), cycles.end(), [](auto& c) { return c.name; }));
        const HeatCycle& newest = cycles.back();
        // Times are in milliseconds: 4 * 3600 * 1000 = 14,400,000, so the newest cycle must last
        // over four hours.
        QVERIFY(newest.end_time - newest.start_time > 4 * 3600 * 1000);

        const Rows rows =
            query_readings(db, scope, {0}, {0, 1}, newest.start_time, newest.end_time, true);
        QStringList slaves;
        double peak = 0, tc_peak = 0;
        for (const Record& r : rows) {
            slaves << to_text(r["slaves"]);
            // Readings of type 0 update peak and every other type updates tc_peak; the reference
            // picks the target so one max line serves both.
            double& highest = to_int(r["type"]) == 0 ? peak : tc_peak;
            highest = std::max(highest, to_double(r["value"]));
        }
        QVERIFY(slaves.contains("1,2,3,4,5,6,7"));
        QVERIFY(peak > 1000 && peak < 1300);
        // The thermocouple peak must stay within 20 of the main reading's peak.
        QVERIFY(std::abs(tc_peak - peak) < 20);
        QVERIFY(query_notes(db, scope, {0}, newest.start_time, newest.end_time).size() >= 2);
        QVERIFY(
            !query_channel_names(db, scope, cycles.front().start_time, newest.end_time).empty());
    }

    // A run that fails leaves the files before it whole, and says which file failed.
    void a_failed_run_keeps_the_files_before() {
        DemoOptions small;
        small.days = 1;
        write_demo_data("kept", small);
        const auto bytes = [](const QString& name) {
            QFile f(name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes("kept/10.0.0.22-DB.db");
        // A folder at the .partial path makes writing that file fail, so the error must start with
        // the final file name and the earlier file must keep its bytes.
        QVERIFY(QDir().mkpath("kept/10.0.0.22-DB.db.partial"));  // nothing can be written there
        small.seed = 2;
        try {
            write_demo_data("kept", small);
            QFAIL("written");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).startsWith("kept/10.0.0.22-DB.db: "), e.what());
        }
        QCOMPARE(bytes("kept/10.0.0.22-DB.db"), before);
        // The file written before the failure leaves no .partial behind.
        QVERIFY(!QFile::exists("kept/10.0.0.21-DB.db.partial"));
    }

    // What would make files past any use is refused before anything is written, and the
    // tool's numbers are never cut to fit.
    void bounds() {
        const auto with = [](int days, int interval_s, int controllers) {
            DemoOptions o;
            o.days = days;
            o.interval_s = interval_s;
            o.controllers = controllers;
            return o;
        };
        // Each set breaks one bound: 3651 days, an 86401 s interval, 225 controllers, 3650 days at
        // 1 s, 3650 days at 80 s for 224 controllers, or 0 days.
        for (const DemoOptions& o : {with(3651, 60, 2), with(10, 86401, 2), with(10, 60, 225),
                                     with(3650, 1, 2), with(3650, 80, 224), with(0, 60, 2)}) {
            QVERIFY_EXCEPTION_THROWN(write_demo_data("refused", o), std::invalid_argument);
        }
        QVERIFY(!QFile::exists("refused"));
        const QString tool = QCoreApplication::applicationDirPath() + "/qx-demo-data";
        QVERIFY2(QFile::exists(tool), "build qx-demo-data first");
        QProcess p;
        for (const QStringList& args :
             {QStringList{"-h"}, QStringList{"cut", "--days", "4294967297"},
              QStringList{"cut", "--seed", "-1"}, QStringList{"-x", "--days", "1"}}) {
            p.start(tool, args);
            QVERIFY(p.waitForFinished(60000));
            const bool help = args == QStringList{"-h"};
            QCOMPARE(p.exitCode(), help ? 0 : 2);
            QVERIFY((help ? p.readAllStandardOutput() : p.readAllStandardError())
                        .startsWith("usage: qx-demo-data"));
        }
        // Rejected arguments must never be taken as an output folder name.
        QVERIFY(!QFile::exists("-h") && !QFile::exists("cut") && !QFile::exists("-x"));
    }

    void same_seed_same_files() {
        write_demo_data("again", DemoOptions{});
        // Only one controller file and the combined file are compared byte for byte.
        for (const QString name : {"10.0.0.21-DB.db", "QuellixDB.db"}) {
            QFile a("demo/" + name), b("again/" + name);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demo_data.moc"
