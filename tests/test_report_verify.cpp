#include <sqlite3.h>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/globals.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "demo_data.h"
#include "pdf/report_files.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

// A generated report carries its data: it is checked against the controller files by
// qx-verify-report and from the history page, and continued from the PDF alone.

namespace {

struct Run {
    int code = -1;
    QString out;
};

// The verdicts go to `output` when one is given.
Run verify(const QString& pdf, const QString& folder, const QString& output = {}) {
    QProcess p;
    if (!output.isEmpty()) {
        p.setStandardOutputFile(output);
    }
    p.start(QCoreApplication::applicationDirPath() + "/qx-verify-report",
            {pdf, "--folder", folder});
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

QString page_text(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void generate(ScriptedUser& user, const QString& target) {
    _move(3 - widget<QStackedWidget>("tab_widget")->currentIndex());
    user.expect_file(target);
    user.expect_prompt("Report \"" + target + "\" has been saved.");
    user.expect_open(target);
    widget<QPushButton>("btn_generate_report")->click();
}

// The report at `pdf` made larger than any file the tool reads whole: a comment of 250 MB
// (a hole in the file, taking no disk space) after its end, and its cross-reference again.
QString padded_copy(const QString& pdf) {
    const QByteArray bytes = read_all(pdf);
    const int at = bytes.lastIndexOf("startxref");
    const QByteArray xref = bytes.mid(at).split('\n').value(1).trimmed();
    const QString copy = pdf + ".padded.pdf";
    QFile f(copy);
    if (at < 0 || xref.isEmpty() || !f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write(bytes + "\n%");
    f.resize(f.size() + 250 * 1000 * 1000);
    f.seek(f.size());
    f.write("\nstartxref\n" + xref + "\n%%EOF\n");
    return copy;
}

// Two charts of the demo controller 10.0.0.21 over the last day, with and without its
// thermocouples.
ReportSnapshot two_charts() {
    ReportSnapshot report;
    report.controller_id = "10.0.0.21";
    ChartEntry entry;
    entry.master_channel = "Ch 1";
    entry.thermocouples = QStringList{"TC 1", "TC 2"};
    entry.controller_id = "10.0.0.21";
    entry.chart_img = QByteArray("<svg/>");
    entry.chart_dt_start = DEMO_END_TS - 86400000.0;
    entry.chart_dt_end = DEMO_END_TS - 43200000.0;
    report.store_chart("Weld 1", entry);
    entry.thermocouples.clear();
    entry.chart_dt_start = entry.chart_dt_end;
    entry.chart_dt_end = DEMO_END_TS;
    report.store_chart("Weld 2", entry);
    return report;
}

// A report of two charts of the demo controller 10.0.0.21 made outside the window, its
// manifest changed by `change` and each chart's readings read again to match it, embedded in
// a PDF of one page at `pdf`.
void write_report_with_manifest(const QString& pdf, const QString& folder, const QString& change) {
    const ReportSnapshot report = two_charts();
    ReportData data = make_report_data(report, folder);
    std::vector<ChartManifest>& charts = data.manifest.charts;
    if (change == "chart list emptied") {
        charts.clear();
    } else if (change == "one chart removed") {
        charts.pop_back();
    } else if (change == "a chart added") {
        charts.push_back(charts.back());
        charts.back().name = "Weld 3";
    } else if (change == "one curve removed") {
        charts[0].curves.pop_back();
    } else if (change == "range shifted") {
        charts[1].start_ms += 60000;
    }
    data.readings.clear();
    for (ChartManifest& chart : charts) {
        const CanonicalReadings readings = read_chart_readings(chart, folder);
        chart.readings = readings.count;
        chart.sha256 = sha256_hex(readings.bytes);
        data.readings.push_back(readings.bytes);
    }
    const ReportFiles files = pack_report_files(
        std::move(data), pack_file(SNAPSHOT_FILE, write_snapshot_document(report)));

    const QByteArray pages = qx::test::pdf_with_pages(1);
    QPDF out;
    out.processMemoryFile("pages", pages.constData(), std::size_t(pages.size()));
    embed_report_files(out, files);
    if (change == "a file named twice") {
        QPDFObjectHandle names =
            out.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
        names.appendItem(names.getArrayItem(0));
        names.appendItem(names.getArrayItem(1));
    }
    // The writer keeps the name until it writes.
    const QByteArray name = QFile::encodeName(pdf);
    QPDFWriter writer(out, name.constData());
    writer.write();
}

}  // namespace

class TestReportVerify : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    // A case folder holding one controller's demo data of `days` days.
    QString enter_with_demo_data(int days, int interval_s, int thermocouples) {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = days;
        options.interval_s = interval_s;
        options.controllers = 1;
        options.thermocouples = thermocouples;
        write_demo_data(dir, options);
        return dir;
    }

private slots:
    void cleanup() {
        set_max_readings_bytes(MAX_READINGS_BYTES);
        qx::test::stop_app();
        cases_.leave();
    }

    void a_report_is_verified_and_reopened_from_its_pdf() {
        const QString dir = enter_with_demo_data(2, 300, 2);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        widget<QLineEdit>("lineedit_chart_name")->setText("Weld 7");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        const QString report = dir + "/report.pdf";
        generate(user, report);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        // The PDF carries the snapshot exactly as the history keeps it, and the digest.
        const EmbeddedReport embedded = read_embedded_report(read_all(report));
        const Rows history = list_reports(*db_reports_data);
        QCOMPARE(QString::fromUtf8(embedded.snapshot_document),
                 to_text(history[0]["report_snapshot_json"]));
        QCOMPARE(embedded.manifest.charts.size(), std::size_t(1));
        const ChartManifest chart = embedded.manifest.charts[0];
        QVERIFY(chart.sha256 && *chart.readings > 0);
        QVERIFY(page_text(report).contains("Data digest " + chart.sha256->left(16)));

        Run run = verify(report, dir);
        QCOMPARE(run.code, 0);
        QVERIFY2(
            run.out.contains("Chart \"Weld 7\" (10.0.0.21-DB.db): matches the controller data"),
            qPrintable(run.out));
        // However large the file, only what its embedded files take is read.
        const QString padded = padded_copy(report);
        QVERIFY(QFileInfo(padded).size() > 250 * 1000 * 1000);
        run = verify(padded, dir);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains("matches the controller data"), qPrintable(run.out));
        QVERIFY(QFile::remove(padded));
        // Verdicts lost on the way (a full disk) are no pass.
        run = verify(report, dir, "/dev/full");
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.contains("the verdict could not be written"), qPrintable(run.out));
        // A mistyped folder is no verdict on the report.
        run = verify(report, dir + "/nowhere");
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.contains("The folder " + dir + "/nowhere cannot be found."),
                 qPrintable(run.out));

        // One reading changed: named with its time, here and on the history page.
        const QString db_path = dir + "/10.0.0.21-DB.db";
        const QByteArray original = read_all(db_path);
        double changed_at = 0;
        {
            DB db(db_path, false);
            const Rows row = db.get_rows(
                "SELECT id, time FROM point WHERE type = 0 AND channel = 0 AND time BETWEEN ? AND "
                "? "
                "ORDER BY time LIMIT 1 OFFSET 20",
                {chart.start_ms, chart.end_ms});
            changed_at = to_double(row[0]["time"]);
            db.execute("UPDATE point SET value = value + 0.5 WHERE id = ?", {row[0]["id"]});
        }
        const QString when = local_time_with_offset(changed_at, "%Y-%m-%d %H:%M:%S");
        const QString differs =
            "differs: 1 readings changed, 0 missing, 0 added (first "
            "difference at " +
            when + ")";
        run = verify(report, dir);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains(differs), qPrintable(run.out));
        user.expect_file(report);
        user.expect_prompt("Report report.pdf, checked against the controller files");
        QStringList shown;  // the progress bar, closed before the message
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int percent) {
            shown << label + " " + QString::number(percent);
        });
        widget<QPushButton>("btn_verify_report")->click();
        set_progress_listener({});
        set_progress_delay_ms(500);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains(differs));
        QVERIFY(shown.value(0).startsWith("Verifying the report report.pdf "));
        QCOMPARE(shown.last(), QString("Verifying the report report.pdf 100"));

        // The file gone.
        QVERIFY(QFile::rename(db_path, db_path + ".away"));
        run = verify(report, dir);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains("controller file not found"), qPrintable(run.out));
        // Nor can it be opened in the window, which adds no history record for it.
        const std::size_t kept_records = list_reports(*db_reports_data).size();
        user.expect_file(report);
        user.expect_prompt("");
        widget<QPushButton>("btn_open_report_pdf")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY2(user.prompts.back().text.contains("cannot be opened"),
                 qPrintable(user.prompts.back().text));
        QCOMPARE(list_reports(*db_reports_data).size(), kept_records);
        QVERIFY(QFile::remove(db_path + ".away"));
        write(db_path, original);

        // Reopened from the PDF alone: a new history record, and the same pages again.
        const std::size_t records = history.size();
        user.expect_file(report);
        user.expect_prompt("Loaded report report.pdf");
        widget<QPushButton>("btn_open_report_pdf")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(list_reports(*db_reports_data).size(), records + 1);
        QCOMPARE(REPORT_SNAPSHOT.charts.keys(), std::vector<QString>{"Weld 7"});
        const QString again = dir + "/again.pdf";
        generate(user, again);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(page_text(again), page_text(report));
        QCOMPARE(verify(again, dir).code, 0);
    }

    // The manifest is checked against the charts the report shows: one left out of it, or
    // described otherwise, would check readings other than those drawn.
    // A chart whose readings cannot be read while the report is made (a logger holding the
    // file locked) leaves the report without its digest, and the user is told so.
    // A chart of a range that reaches past the last reading, while the logger goes on
    // writing: the readings logged after the chart was added are none of its own, so its
    // digest and what verification vouches for are the readings it shows.
    void readings_logged_after_the_chart_are_not_its_own() {
        const QString dir = enter_with_demo_data(1, 300, 1);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        const double last = CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG.back();
        widget<QDateTimeEdit>("dt_end")->setDateTime(
            get_localdt_from_ts(last + 2 * 3600 * 1000.0).to_qdatetime());
        std::int64_t drawn = 0;
        for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
            drawn += std::int64_t(curve.vals.size());
        }
        widget<QLineEdit>("lineedit_chart_name")->setText("Live");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        {
            DB logger(dir + "/10.0.0.21-DB.db");
            for (int i = 1; i <= 3; ++i) {
                insert_reading(logger, 0, 0, 1000, last + i * 60000.0, 1);
            }
        }
        const QString report = dir + "/report.pdf";
        generate(user, report);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const ChartManifest chart = read_embedded_report(read_all(report)).manifest.charts.at(0);
        QCOMPARE(*chart.readings, drawn);
        const Run run = verify(report, dir);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains("matches the controller data"), qPrintable(run.out));
    }

    void a_chart_whose_readings_cannot_be_read_is_told() {
        const QString dir = enter_with_demo_data(1, 600, 1);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        widget<QLineEdit>("lineedit_chart_name")->setText("Weld 8");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        sqlite3* logger = nullptr;
        QCOMPARE(sqlite3_open((dir + "/10.0.0.21-DB.db").toUtf8().constData(), &logger), SQLITE_OK);
        QCOMPARE(sqlite3_exec(logger, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const QString report = dir + "/report.pdf";
        _move(3 - widget<QStackedWidget>("tab_widget")->currentIndex());
        user.expect_file(report);
        user.expect_prompt("Report \"" + report +
                           "\" has been saved.\n\nThe readings of the chart \"Weld 8\" were not "
                           "read, so it cannot be checked: ");
        user.expect_open(report);
        widget<QPushButton>("btn_generate_report")->click();
        sqlite3_exec(logger, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(logger);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains("database is locked"));
        QVERIFY(!page_text(report).contains("Data digest"));
    }

    // A report carries no more readings than it can be read back with: a chart that would
    // take it past the bound is made without them, and the user is told. A report is
    // opened from its PDF without the readings it carries.
    void readings_past_what_a_report_carries() {
        const QString dir = enter_with_demo_data(2, 600, 2);
        const ReportSnapshot report = two_charts();
        const ReportData whole = make_report_data(report, dir);
        const std::int64_t first = whole.readings[0].size();
        const std::int64_t second = whole.readings[1].size();
        QVERIFY(first > 0 && second > 0);
        set_max_readings_bytes(first + second - 1);
        const ReportData cut = make_report_data(report, dir);
        QCOMPARE(cut.readings[0], whole.readings[0]);
        QCOMPARE(cut.manifest.charts[0].sha256, whole.manifest.charts[0].sha256);
        QVERIFY(cut.readings[1].isEmpty());
        QVERIFY(!cut.manifest.charts[1].sha256);
        QCOMPARE(cut.manifest.charts[1].unread, readings_too_long());

        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        widget<QLineEdit>("lineedit_chart_name")->setText("Weld 8");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        const QString full = dir + "/full.pdf";
        set_max_readings_bytes(MAX_READINGS_BYTES);
        generate(user, full);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        set_max_readings_bytes(1000);
        const QString over = dir + "/over.pdf";
        _move(3 - widget<QStackedWidget>("tab_widget")->currentIndex());
        user.expect_file(over);
        user.expect_prompt("Report \"" + over +
                           "\" has been saved.\n\nThe readings of the chart \"Weld 8\" were not "
                           "read, so it cannot be checked: its readings take more than the "
                           "0.001 MB a report can carry in all. Choose a shorter range or fewer "
                           "curves for it to be checked.");
        user.expect_open(over);
        widget<QPushButton>("btn_generate_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const Run run = verify(over, dir);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains("a report can carry in all"), qPrintable(run.out));

        // The full report, whose readings are past the bound now, still opens.
        user.expect_file(full);
        user.expect_prompt("Loaded report full.pdf");
        widget<QPushButton>("btn_open_report_pdf")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.charts.keys(), std::vector<QString>{"Weld 8"});
    }

    void a_manifest_not_of_the_reports_charts_is_refused_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("as made") << 0 << "Chart \"Weld 2\" (10.0.0.21-DB.db): matches";
        QTest::newRow("chart list emptied")
            << 2 << "its manifest leaves out the chart \"Weld 1\" of the report";
        QTest::newRow("one chart removed")
            << 2 << "its manifest leaves out the chart \"Weld 2\" of the report";
        QTest::newRow("a chart added")
            << 2 << "its manifest lists a chart \"Weld 3\" the report does not show";
        QTest::newRow("one curve removed")
            << 2 << "its manifest does not describe the chart \"Weld 1\" as the report shows it";
        QTest::newRow("range shifted")
            << 2 << "its manifest does not describe the chart \"Weld 2\" as the report shows it";
        QTest::newRow("a file named twice") << 2 << "it carries two embedded files named chart-1";
    }

    void a_manifest_not_of_the_reports_charts_is_refused() {
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString dir = enter_with_demo_data(2, 300, 2);
        write_report_with_manifest(dir + "/r.pdf", dir, QTest::currentDataTag());
        const Run run = verify(dir + "/r.pdf", dir);
        QCOMPARE(run.code, code);
        QVERIFY2(run.out.contains(message), qPrintable(run.out));
    }

    void files_that_are_no_report_are_refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("a PDF from elsewhere") << qx::test::pdf_with_pages(2) << "no report data";
        QTest::newRow("not a PDF") << QByteArray("hello") << "not a readable PDF";
        QTest::newRow("empty") << QByteArray() << "not a readable PDF";
    }

    void files_that_are_no_report_are_refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString dir = cases_.enter();
        write(dir + "/other.pdf", bytes);
        const Run run = verify(dir + "/other.pdf", dir);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.out.contains(message), qPrintable(run.out));

        // In the window: told, and nothing added to the history.
        ScriptedUser user;
        user.expect_prompt("");  // no controller files here
        qx::test::start_app();
        user.expect_file(dir + "/other.pdf");
        user.expect_prompt("other.pdf is not a report of this tool that can be checked");
        widget<QPushButton>("btn_verify_report")->click();
        user.expect_file(dir + "/other.pdf");
        user.expect_prompt("The report other.pdf cannot be opened");
        widget<QPushButton>("btn_open_report_pdf")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(list_reports(*db_reports_data).empty());
    }
};

QTEST_MAIN(TestReportVerify)
#include "test_report_verify.moc"
