/*
 * Runs whole reports through the window. Demo controller files are written to a case folder,
 * charts are added, fields, certificates and attachments are set, and the report is generated to
 * PDF, recorded in the history and opened again. The PDF is checked with the external pdfinfo and
 * pdftotext programs, the history through the reports database, and the composed state through
 * REPORT_SNAPSHOT, CURRENT and the tables. Other slots make generation or opening fail in chosen
 * ways and check that a message is shown and that nothing is stored or changed; further slots
 * check the proposed file name and the text limits.
 */
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "app/attachments.h"
#include "app/certificates.h"
#include "app/fields.h"
#include "app/globals.h"
#include "app/history.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "pdf/pdf_report.h"
#include "report/report_file_name.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::pdf_with_pages;
using qx::test::ScriptedUser;

// From the controller files to a PDF in the history and back, through the window.

namespace {

QComboBox* controllers() {
    return widget<QComboBox>("combo_controller_id");
}
void click(const char* name) {
    widget<QPushButton>(name)->click();
}
// Types the chart name, then adds the current chart under it.
void add_as(const QString& name) {
    widget<QLineEdit>("lineedit_chart_name")->setText(name);
    click("btn_add_chart_to_report");
}
QStringList texts(const char* list_name) {
    QStringList out;
    auto* list = widget<QListWidget>(list_name);
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}
// A new item replaces whatever the cell held.
void set_cell(QTableWidget* table, int row, int column, const QString& text) {
    table->setItem(row, column, new QTableWidgetItem(text));
}
// _move takes a step count, so the difference from the current index lands exactly on the given
// page.
void go_to_page(int page) {
    _move(page - widget<QStackedWidget>("tab_widget")->currentIndex());
}

// Starts the program, waits up to 60 seconds and returns its standard output as UTF-8; standard
// error is not read.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A report with one chart of the first demo controller, composed in the window.
void compose_one_chart(const QString& dir) {
    DemoOptions options;
    options.days = 2;
    options.interval_s = 600;
    options.controllers = 1;
    write_demo_data(dir, options);
    qx::test::start_app();
    controllers()->setCurrentText("10.0.0.21");
    add_as("Kept chart");
    QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
}

int page_count(const QString& pdf) {
    // Takes the number after "Pages:" in pdfinfo's output. When that line is missing, toInt on the
    // empty capture gives 0.
    const QRegularExpression pages("Pages:\\s+(\\d+)");
    return pages.match(run("pdfinfo", {pdf})).captured(1).toInt();
}

// pdftotext's text without line breaks, so that wrapped values are found whole.
QString text_of(const QString& pdf) {
    // simplified() turns every run of whitespace, line breaks included, into a single space.
    return run("pdftotext", {"-layout", pdf, "-"}).simplified();
}

}  // namespace

class TestGeneration : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void a_report_goes_to_the_history_and_comes_back() {
        const QString dir = cases_.enter();
        DemoOptions options;
        // Three days of readings, one every 300 seconds, with two thermocouples.
        options.days = 3;
        options.interval_s = 300;
        options.thermocouples = 2;
        write_demo_data(dir, options);
        {
            QFile f(dir + "/procedure.pdf");
            QVERIFY(f.open(QFile::WriteOnly));
            // A two-page PDF to attach; the text of its second page is searched for in the report.
            f.write(pdf_with_pages(2));
        }
        ScriptedUser user;
        qx::test::start_app();

        // Two charts of two controllers, the second zoomed.
        controllers()->setCurrentText("10.0.0.21");
        add_as("Main chart");
        // Choosing the combined file asks for its controller, and index 1 is answered.
        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.31"));
        controllers()->setCurrentText("QuellixDB");
        // Zoom mode, then a drag from 80 and 40 pixels left of and above the plot area's centre to
        // the same distance right of and below it: a box of 160 by 80 pixels.
        const QRect area = CHART_HANDLE->axisRect()->rect();
        widget<QToolButton>("btn_chart_zoom")->click();
        QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, area.center() - QPoint(80, 40));
        QMouseEvent move(QEvent::MouseMove, area.center() + QPoint(80, 40), Qt::LeftButton,
                         Qt::LeftButton, {});
        // The move is sent as a QMouseEvent so that it carries the held left button.
        QApplication::sendEvent(CHART_HANDLE, &move);
        QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, area.center() + QPoint(80, 40));
        // A zoom is applied to the current chart before the chart is added.
        QVERIFY(zoom_of(CURRENT.chart.applied_zoom));
        // A name with markup-like characters, checked below to come out as typed in the contents
        // list and in the PDF text.
        add_as("Furnace <B> & co");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        // Fields, a ticked attachment and a certificate for each controller.
        auto* title = widget<QTableWidget>("table_title_fields");
        // Row 1 is the "Chart ID" field; row 6 is another default title field.
        set_cell(title, 1, 1, "CH-7");
        set_cell(title, 6, 1, "ACME Pipe & Steel");
        auto* appendix = widget<QTableWidget>("table_appendix_fields");
        set_cell(appendix, 1, 0, "Procedure");
        set_cell(appendix, 1, 1, "PWHT-12 rev. 3");
        // Browse is answered with procedure.pdf, which is stored and then ticked as the first
        // stored attachment.
        user.expect_file(dir + "/procedure.pdf");
        widget<QToolButton>("btn_browse_attachment")->click();
        widget<QListWidget>("list_stored_attachments")->item(0)->setCheckState(Qt::Checked);
        for (const auto& [name, entry] : REPORT_SNAPSHOT.charts) {
            // One certificate per chart, under that chart's serial and named after its controller.
            insert_calibration(*db_reports_data, pdf_with_pages(1), "2020-01-01", "2030-12-31",
                               entry.serial.value_or(QString()), entry.controller_id + ".pdf");
        }
        refresh_list_stored_pdfs();
        // Both certificates are chosen, one per controller.
        QCOMPARE(CURRENT.cert_ids.size(), std::size_t(2));

        // Page 3 lists what the report holds.
        go_to_page(3);
        const QStringList contents = texts("list_report_contents");
        // Five entries: the two charts in the order added, two certificates, then the attachment.
        QCOMPARE(contents.size(), 5);
        QCOMPARE(contents[0], QString("- Chart: Main chart"));
        QCOMPARE(contents[1], QString("- Chart: Furnace <B> & co"));
        QVERIFY(contents[2].startsWith("- Calibration certificate: "));
        QCOMPARE(contents[4], QString("- Attachment: procedure.pdf"));

        // Generate.
        const QString target = dir + "/report.pdf";
        user.expect_file(target);
        user.expect_prompt("Report \"" + target + "\" has been saved.");
        user.expect_open(target);
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Two chart pages, one zoom-locator page, the appendix, two certificates, two
        // attachment pages.
        QCOMPARE(page_count(target), 2 + 1 + 1 + 2 + 2);
        // Text without line breaks, so field values and the attachment's page text are found even
        // when wrapped.
        const QString text = text_of(target);
        for (const char* expected : {"Main chart", "Furnace <B> & co", "CH-7", "ACME Pipe & Steel",
                                     "PWHT-12 rev. 3", "Appended page 2"}) {
            QVERIFY2(text.contains(expected), expected);
        }
        // Renders page 1 at 50 dpi as a PNG into the test output folder; the image is not checked.
        QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", target,
                                       qx::test::output_dir() + "/generated_report_page"});

        // The history record.
        const Rows reports = list_reports(*db_reports_data);
        QCOMPARE(reports.size(), std::size_t(1));
        const QString date = to_text(reports[0]["report_date"]);
        // report_date is ISO 8601 with its UTC offset, and the microseconds are optional.
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?[+-]\d\d:\d\d$)")
                     .match(date)
                     .hasMatch(),
                 qPrintable(date));
        const QString json = to_text(reports[0]["report_snapshot_json"]);
        // The snapshot document starts with the serial key, and both id lists are stored empty.
        QVERIFY(json.startsWith(R"({"serial": )"));
        QVERIFY(json.contains(R"("cert_ids": [], "attach_ids": [])"));
        // The list shows the file name and the date, cut to 19 characters with the T turned into a
        // space.
        QCOMPARE(texts("list_old_reports"),
                 QStringList{"report.pdf - " + date.left(19).replace('T', ' ')});
        // Opening stays disabled until a stored report is selected.
        QVERIFY(!widget<QPushButton>("btn_open_report")->isEnabled());

        // Open it again: page 0, its charts, its fields without the two fixed ones.
        // A field changed since is in no generated report: asked first.
        set_cell(title, 1, 1, "changed since");
        widget<QListWidget>("list_old_reports")->setCurrentRow(0);
        // Index 1 goes on with the opening despite the changed field.
        user.expect_prompt("The report you are composing has title or appendix fields", 1);
        user.expect_prompt("Loaded report report.pdf");
        click("btn_open_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(widget<QStackedWidget>("tab_widget")->currentIndex(), 0);
        QCOMPARE(texts("list_report_charts"), (QStringList{"Main chart", "Furnace <B> & co"}));
        // The first chart's controller is chosen again.
        QCOMPARE(controllers()->currentText(), QString("10.0.0.21"));
        // Title row 1 is the "Chart ID" field again, holding the stored value.
        QCOMPARE(texter(title->item(1, 0)), QString("Chart ID"));
        QCOMPARE(texter(title->item(1, 1)), QString("CH-7"));
        QVERIFY(!REPORT_SNAPSHOT.title_fields.contains("Serial No."));

        // Generate again: a second record whose images equal the first's.
        go_to_page(3);
        // A second generation, with no change to the composed report.
        user.expect_file(dir + "/again.pdf");
        user.expect_prompt("Report \"");
        user.expect_open(dir + "/again.pdf");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const Rows both = list_reports(*db_reports_data);
        QCOMPARE(both.size(), std::size_t(2));
        ReportSnapshot first, second;
        // The rows come newest first, so both[1] is the first report.
        read_snapshot_document(to_text(both[1]["report_snapshot_json"]).toUtf8(), first);
        read_snapshot_document(to_text(both[0]["report_snapshot_json"]).toUtf8(), second);
        QCOMPARE(second.charts.keys(), first.charts.keys());
        for (const auto& [name, entry] : first.charts) {
            // Each chart image of the second record equals the first record's, byte for byte.
            QVERIFY(second.charts.get(name)->chart_img == entry.chart_img);
        }

        // Remove the first from the history: asked with its stored date.
        widget<QListWidget>("list_old_reports")->setCurrentRow(1);
        // The prompt shows the date with its T, unlike the list.
        user.expect_prompt("Remove report report.pdf (" + date.left(19) + ") from history?");
        click("btn_remove_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(texts("list_old_reports").size(), 1);
    }

    void generation_failures_are_told_and_store_nothing() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 600;
        options.controllers = 1;
        write_demo_data(dir, options);
        ScriptedUser user;
        qx::test::start_app();
        go_to_page(3);
        user.expect_prompt("Please add charts before generating a report.");
        _generate_report_clicked();  // the button is disabled without charts
        go_to_page(0);
        controllers()->setCurrentText("10.0.0.21");
        add_as("Main chart");

        // A title field under a name the tool fills in itself: stopped before the dialog.
        auto* title = widget<QTableWidget>("table_title_fields");
        // Row 2 is given the name "Serial No.". No file dialog is scripted, so the refusal comes
        // before the dialog.
        set_cell(title, 2, 0, "Serial No.");
        go_to_page(3);
        user.expect_prompt("Generating the report failed:\nThe title field \"Serial No.\"");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Renamed to an ordinary name for the steps below.
        set_cell(title, 2, 0, "Drawing");

        // A target that cannot be written: a message, no record, the earlier file whole.
        {
            // kept.pdf is the target of the broken-attachment step below and must keep its bytes.
            QFile earlier(dir + "/kept.pdf");
            QVERIFY(earlier.open(QFile::WriteOnly));
            earlier.write("earlier report");
        }
        user.expect_file(dir + "/no such folder/report.pdf");
        user.expect_prompt("Generating the report failed:");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Nothing is recorded for the failed write.
        QVERIFY(list_reports(*db_reports_data).empty());
        // A link at the target, as one left in a shared folder, is not written through to
        // where it leads.
        QVERIFY(QFile::link(dir + "/elsewhere.txt", dir + "/linked.pdf"));
        user.expect_file(dir + "/linked.pdf");
        user.expect_prompt("Generating the report failed:\nThe report cannot be written to " + dir +
                           "/linked.pdf: it is a link to " + dir + "/elsewhere.txt");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(!QFile::exists(dir + "/elsewhere.txt"));
        QVERIFY(list_reports(*db_reports_data).empty());

        // An attachment whose stored file is not a PDF (stored before files were checked).
        insert_attachment(*db_reports_data, "broken.pdf", "not a pdf", "2024-01-01T00:00:00");
        refresh_list_stored_attachments();
        widget<QListWidget>("list_stored_attachments")->item(0)->setCheckState(Qt::Checked);
        user.expect_file(dir + "/kept.pdf");
        user.expect_prompt("Generating the report failed:");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The message names the attachment.
        QVERIFY2(user.prompts.back().text.contains("broken.pdf"),
                 qPrintable(user.prompts.back().text));
        QFile kept(dir + "/kept.pdf");
        QVERIFY(kept.open(QFile::ReadOnly));
        // The earlier file is unchanged, because nothing replaced it when assembling the report
        // failed.
        QCOMPARE(kept.readAll(), QByteArray("earlier report"));
        QVERIFY(list_reports(*db_reports_data).empty());

        // A stored report whose document is not one of ours: named, nothing changes.
        insert_report(*db_reports_data, "odd.pdf", "2024-01-01T00:00:00+01:00", "{\"charts\": [");
        refresh_list_old_reports();
        // The composed state before the attempt, compared byte for byte afterwards.
        const QByteArray before = write_snapshot_document(REPORT_SNAPSHOT);
        widget<QListWidget>("list_old_reports")->setCurrentRow(0);
        user.expect_prompt("Opening the report failed:\nThe report odd.pdf cannot be opened");
        click("btn_open_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(write_snapshot_document(REPORT_SNAPSHOT), before);
    }

    // A stored report that cannot be opened whole is refused with one message before
    // anything changes: the charts being composed, the fields, the controller and serial.
    void a_report_that_cannot_be_opened_changes_nothing_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("named");
        // A controller whose file is not in the folder.
        QTest::newRow("its controller file is gone") << "10\\.0\\.0\\.21"
                                                     << "10.0.0.77"
                                                     << "its controller 10.0.0.77 cannot be opened";
        // 1e300 is a number, but it is not a time.
        QTest::newRow("an impossible time") << "\"chart_dt_start\": [0-9.]+"
                                            << "\"chart_dt_start\": 1e300"
                                            << "chart_dt_start is not a time";
        // 300,000 opening brackets followed by 300,000 closing ones replace the notes object; the
        // message must name the depth 64.
        QTest::newRow("notes nested 300,000 deep")
            << "\"notes\": \\{[^}]*\\}"
            << "\"notes\": " + QString(300000, '[') + QString(300000, ']') << "64 deep";
        // (U+FFFF stands for a byte that is not UTF-8 at all.)
        QTest::newRow("a byte that is not UTF-8")
            << "\"serial\": \"" << QString::fromUtf8("\"serial\": \"\uFFFF") << "not valid JSON";
        // The closing brace at the end becomes an unterminated string of 50,000 characters.
        QTest::newRow("a damaged rest of 50,000 characters")
            << "\\}$"
            << ", \"x\": \"" + QString(50000, 'x') << "not valid JSON";
    }
    void a_report_that_cannot_be_opened_changes_nothing() {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, named);
        ScriptedUser user;
        // compose_one_chart works in the folder that cases_.enter returns.
        compose_one_chart(cases_.enter());
        ReportSnapshot stored = REPORT_SNAPSHOT;
        // The stored snapshot carries the current controller id, so it refers to a file that
        // exists unless a case replaces it.
        stored.controller_id = CURRENT.controller_id;
        QString document = QString::fromUtf8(write_snapshot_document(stored));
        // Each case damages the document with one regular expression replacement.
        document.replace(QRegularExpression(pattern), replacement);
        insert_report(*db_reports_data, "bad.pdf", "2024-01-01T00:00:00+01:00", document);
        // char(65535) is the U+FFFF placeholder. It is replaced by the single byte 0xFF cast to
        // text, so the stored text is not valid UTF-8. Only the UTF-8 case holds the placeholder;
        // for the others this statement changes nothing.
        db_reports_data->execute(
            "UPDATE reports SET report_snapshot_json = replace(report_snapshot_json, "
            "char(65535), CAST(X'FF' AS TEXT))");
        refresh_list_old_reports();
        auto* title = widget<QTableWidget>("table_title_fields");
        // A field value and page 4 are set, so any partial opening would show in them.
        set_cell(title, 1, 1, "CH-7");
        go_to_page(4);
        // The snapshot, serial and title rows as they stand before the attempt.
        const QByteArray composed = write_snapshot_document(REPORT_SNAPSHOT);
        const std::optional<QString> serial = CURRENT.serial;
        const FieldRows fields = rows_of_table("table_title_fields");

        widget<QListWidget>("list_old_reports")->setCurrentRow(0);
        user.expect_prompt("Opening the report failed:\nThe report bad.pdf cannot be opened: ");
        click("btn_open_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const QString told = user.prompts.back().text;
        QVERIFY2(told.contains(named), qPrintable(told.left(400)));
        // The message stays under 400 characters, so a long damaged document is not repeated in
        // it.
        QVERIFY2(told.size() < 400, qPrintable(told.left(400)));
        QCOMPARE(write_snapshot_document(REPORT_SNAPSHOT), composed);
        QCOMPARE(rows_of_table("table_title_fields"), fields);
        QCOMPARE(controllers()->currentText(), QString("10.0.0.21"));
        QCOMPARE(CURRENT.serial, serial);
        // The serial is set, so the comparison above compared real values.
        QVERIFY(CURRENT.serial);
        QCOMPARE(texts("list_report_charts"), QStringList{"Kept chart"});
        QCOMPARE(widget<QStackedWidget>("tab_widget")->currentIndex(), 4);
    }

    // The history record is written before the user is told the report is saved; when it
    // cannot be, the message says both. Generating and opening show the progress bar.
    void the_history_record_comes_before_the_message() {
        const QString dir = cases_.enter();
        ScriptedUser user;
        compose_one_chart(dir);
        QStringList progress;
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int percent) {
            progress << QStringLiteral("%1 %2").arg(label).arg(percent);
        });
        // The trigger makes every insert into reports fail with the text "the history is full".
        db_reports_data->execute(
            "CREATE TRIGGER full BEFORE INSERT ON reports BEGIN SELECT RAISE(ABORT, 'the "
            "history is full'); END");
        go_to_page(3);
        user.expect_file(dir + "/first.pdf");
        // The file is saved, and the message says so and names why the record failed; the viewer
        // is still started.
        user.expect_prompt("The report was saved to " + dir +
                           "/first.pdf, but it could not be added to the history: ");
        user.expect_open(dir + "/first.pdf");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY2(user.prompts.back().text.contains("the history is full"),
                 qPrintable(user.prompts.back().text));
        QVERIFY(QFile::exists(dir + "/first.pdf"));
        QVERIFY(list_reports(*db_reports_data).empty());
        // Progress starts at 33 and ends at 100.
        QCOMPARE(progress.first(), QString("Generating the report first.pdf 33"));
        QCOMPARE(progress.last(), QString("Generating the report first.pdf 100"));
        // The window is told between the stages of assembling the document too (the page
        // drawn, the pages copied, the file written), not only while readings are read.
        QVERIFY2(progress.count("Generating the report first.pdf 66") >= 4,
                 qPrintable(progress.join('|')));

        db_reports_data->execute("DROP TRIGGER full");
        std::size_t records_when_told = 0;
        UiResponders responders = ui_responders();
        // The scripted prompt answerer is kept and wrapped. The wrapper counts the records when
        // the success message comes, then lets ScriptedUser answer.
        const auto scripted = responders.prompt;
        responders.prompt = [&](const PromptRequest& request) {
            if (request.text.startsWith("Report \"")) {
                records_when_told = list_reports(*db_reports_data).size();
            }
            return scripted(request);
        };
        install_ui_responders(responders);
        user.expect_file(dir + "/second.pdf");
        user.expect_prompt("Report \"" + dir + "/second.pdf\" has been saved.");
        user.expect_open(dir + "/second.pdf");
        // Reading the charts' readings for the report's data takes a second: meanwhile the
        // bar stays up and the window keeps running.
        progress.clear();
        // A pause of 1000 ms while the report's readings are read. The call returns the previous
        // pause, which is put back afterwards.
        const int pause = set_report_reading_pause_ms(1000);
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        // A 20 ms timer counts ticks during generation. At least 5 ticks shows the event loop kept
        // running through the pause.
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        click("btn_generate_report");
        ticker.stop();
        set_report_reading_pause_ms(pause);
        // One record already existed when the success message was shown, so the record comes
        // first.
        QCOMPARE(records_when_told, std::size_t(1));
        // During the second of reading, 33 is reported at least five times.
        QVERIFY2(progress.count("Generating the report second.pdf 33") >= 5,
                 qPrintable(progress.join('|')));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

        progress.clear();
        widget<QListWidget>("list_old_reports")->setCurrentRow(0);
        user.expect_prompt("Loaded report second.pdf");
        click("btn_open_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY2(progress.contains("Opening the report second.pdf 33"),
                 qPrintable(progress.join('|')));
        QCOMPARE(progress.last(), QString("Opening the report second.pdf 100"));

        // The history table gone meanwhile: the report is saved all the same, said so and
        // opened, and the list stays as it was.
        db_reports_data->execute("ALTER TABLE reports RENAME TO reports_aside");
        go_to_page(3);
        const int listed = widget<QListWidget>("list_old_reports")->count();
        QVERIFY(listed > 0);
        user.expect_file(dir + "/third.pdf");
        user.expect_prompt("The report was saved to " + dir +
                           "/third.pdf, but it could not be added to the history: ");
        user.expect_open(dir + "/third.pdf");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The list keeps the entries it had.
        QCOMPARE(widget<QListWidget>("list_old_reports")->count(), listed);
        // The table is renamed back and the progress settings are restored for later slots.
        db_reports_data->execute("ALTER TABLE reports_aside RENAME TO reports");
        set_progress_listener({});
        set_progress_delay_ms(500);
    }

    // The save dialog proposes a file name from the report that every file system takes.
    void proposed_name_data() {
        QTest::addColumn<QString>("weld_id");
        QTest::addColumn<QString>("first_chart");
        QTest::addColumn<QString>("proposed");
        // "W" followed by 300 copies of U+00E9, a character that takes two UTF-8 bytes.
        const QString long_id = QString("W") + QString(300, QChar(0x00e9));
        QTest::newRow("weld id") << "W-104"
                                 << "Main chart"
                                 << "W-104.pdf";
        // Each slash or backslash becomes a hyphen.
        QTest::newRow("separators") << "W/104\\B"
                                    << ""
                                    << "W-104-B.pdf";
        // ":" becomes "-", "<" becomes "-", the run of ">", "|" and a quote becomes one "-", and
        // the trailing quote, "?" and "*" are dropped, giving "12-30 -a-b".
        QTest::newRow("windows characters") << "12:30 <a>|\"b\"?*"
                                            << ""
                                            << "12-30 -a-b.pdf";
        // The tab and the line break each become a hyphen.
        QTest::newRow("control characters") << "W\t1\n2"
                                            << ""
                                            << "W-1-2.pdf";
        // Spaces and dots are stripped from both ends, and the inner space stays.
        QTest::newRow("trimmed") << "  .W 7.  "
                                 << ""
                                 << "W 7.pdf";
        // An extension ".PDF" in any case is kept, not doubled.
        QTest::newRow("already pdf") << "W7.PDF"
                                     << ""
                                     << "W7.PDF";
        // "con" is a reserved device name on Windows, so a prefix goes before it.
        QTest::newRow("device name") << "con"
                                     << ""
                                     << "report-con.pdf";
        // With the weld id empty, the first chart's name is used: "/" and ":" become hyphens.
        QTest::newRow("empty weld id: chart") << ""
                                              << "Main/zoom: 1"
                                              << "Main-zoom- 1.pdf";
        // "///" leaves nothing, so the first chart's name is used; "Second" is never chosen.
        QTest::newRow("nothing left: chart") << "///"
                                             << "Chart"
                                             << "Chart.pdf";
        // With neither a weld id nor a chart name, the fixed name "report.pdf" is proposed.
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "report.pdf";
        // Cut at whole characters of two UTF-8 bytes each: "W" and 59 of them.
        QTest::newRow("very long") << long_id << ""
                                   << "W" + QString(59, QChar(0x00e9)) + ".pdf";
    }
    void proposed_name() {
        QFETCH(QString, weld_id);
        QFETCH(QString, first_chart);
        QFETCH(QString, proposed);
        ReportSnapshot report;
        report.title_fields.set("Chart ID", "CH-1");
        report.title_fields.set("Weld ID", weld_id);
        // first_chart is stored before "Second", so it is the first chart.
        report.store_chart(first_chart, ChartEntry{});
        report.store_chart("Second", ChartEntry{});
        QCOMPARE(proposed_report_name(report), proposed);
        // with_pdf_extension leaves a name that ends in ".Pdf" alone, whatever the weld id.
        QCOMPARE(with_pdf_extension(weld_id + ".Pdf"), weld_id + ".Pdf");
    }

    // A name typed without ".pdf" gets it, asking before it replaces a file the dialog did
    // not name; a report no viewer can show is named with its full path.
    void the_saved_file_and_its_viewer() {
        const QString dir = cases_.enter();
        ScriptedUser user;
        compose_one_chart(dir);
        // Row 3 holds the weld id that the name is proposed from: "W/104: root" becomes "W-104-
        // root.pdf".
        set_cell(widget<QTableWidget>("table_title_fields"), 3, 1, "W/104: root");
        go_to_page(3);
        // The dialog is answered with "weld 7", without an extension; ".pdf" is added.
        user.expect_file(dir + "/weld 7");
        user.expect_prompt("Report \"" + dir + "/weld 7.pdf\" has been saved.");
        // false makes the viewer start fail, so the message that follows names the full path.
        user.expect_open(dir + "/weld 7.pdf", false);
        user.expect_prompt(
            "No program to show PDF files could be started. The report is saved "
            "as " +
            dir + "/weld 7.pdf");
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(user.file_requests.back().proposed, QString("W-104- root.pdf"));
        QCOMPARE(page_count(dir + "/weld 7.pdf"), 1);
        // No file without the extension was made.
        QVERIFY(!QFile::exists(dir + "/weld 7"));

        // The same name again: the dialog saw "weld 7" only, so replacing is asked here.
        user.expect_file(dir + "/weld 7");
        // Answer 0 refuses the replacement, so nothing is written and no second record is stored.
        user.expect_prompt("The file " + dir + "/weld 7.pdf already exists. Replace it?", 0);
        click("btn_generate_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(list_reports(*db_reports_data).size(), std::size_t(1));
    }

    // Names and values beyond the limits are refused where they are typed; the cell keeps
    // its text from before.
    void over_long_texts_are_refused_as_typed_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("told");
        // NAME_LIMIT is 1,000 characters and VALUE_LIMIT is 20,000, as the messages say.
        QTest::newRow("title name") << "table_title_fields" << 0 << NAME_LIMIT
                                    << "The title field name is longer than 1,000 characters.";
        QTest::newRow("title value") << "table_title_fields" << 1 << VALUE_LIMIT
                                     << "The title field value is longer than 20,000 characters.";
        QTest::newRow("appendix name")
            << "table_appendix_fields" << 0 << NAME_LIMIT
            << "The appendix field name is longer than 1,000 characters.";
        QTest::newRow("appendix value")
            << "table_appendix_fields" << 1 << VALUE_LIMIT
            << "The appendix field value is longer than 20,000 characters.";
    }
    void over_long_texts_are_refused_as_typed() {
        QFETCH(QString, table);
        QFETCH(int, column);
        QFETCH(int, limit);
        QFETCH(QString, told);
        ScriptedUser user;
        compose_one_chart(cases_.enter());
        auto* cells = widget<QTableWidget>(table);
        set_cell(cells, 1, column, "before");
        user.expect_prompt(told);
        // One character over the limit is refused, and the cell goes back to "before".
        cells->item(1, column)->setText(QString(limit + 1, 'x'));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(cells->item(1, column)->text(), QString("before"));
        // Exactly the limit is accepted without a prompt.
        cells->item(1, column)->setText(QString(limit, 'x'));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(cells->item(1, column)->text().size(), limit);
    }

    void an_over_long_chart_name_is_refused() {
        ScriptedUser user;
        compose_one_chart(cases_.enter());
        user.expect_prompt("The chart name is longer than 1,000 characters.");
        // Chart names have the same limit; at exactly 1,000 characters the chart is added.
        add_as(QString(NAME_LIMIT + 1, 'c'));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
        add_as(QString(NAME_LIMIT, 'c'));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 2);
    }

    // A leading byte order mark stays in the fields through generation and opening.
    void texts_come_back_as_typed() {
        const QString dir = cases_.enter();
        ScriptedUser user;
        compose_one_chart(dir);
        // U+FEFF, the byte order mark, put at the start of names and values, twice in one value.
        const QString mark(QChar(0xFEFF));
        set_cell(widget<QTableWidget>("table_title_fields"), 1, 1, mark + "CH-7");
        set_cell(widget<QTableWidget>("table_appendix_fields"), 1, 0, mark + "Procedure");
        set_cell(widget<QTableWidget>("table_appendix_fields"), 1, 1, mark + mark + "PWHT");
        // The rows before generation, compared after the report is opened again.
        const FieldRows title = rows_of_table("table_title_fields");
        const FieldRows appendix = rows_of_table("table_appendix_fields");
        go_to_page(3);
        user.expect_file(dir + "/marks.pdf");
        user.expect_prompt("Report \"");
        user.expect_open(dir + "/marks.pdf");
        click("btn_generate_report");
        // Changed after generation, so opening asks first; answer 1 goes on, and the rows must
        // then equal those saved.
        set_cell(widget<QTableWidget>("table_title_fields"), 1, 1, "changed");
        widget<QListWidget>("list_old_reports")->setCurrentRow(0);
        user.expect_prompt("The report you are composing has title or appendix fields", 1);
        user.expect_prompt("Loaded report marks.pdf");
        click("btn_open_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(rows_of_table("table_title_fields"), title);
        QCOMPARE(rows_of_table("table_appendix_fields"), appendix);
    }
};

QTEST_MAIN(TestGeneration)
#include "test_generation.moc"
