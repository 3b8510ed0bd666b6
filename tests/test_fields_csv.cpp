/*
 * Drives the running window through the title and appendix field tables, the stored field
 * defaults, the CSV text made from chart curves, the file writer behind exports, and the CSV
 * export button. Each slot enters a fresh case folder, starts the application, scripts the user's
 * answers with ScriptedUser, and checks the tables, the reports database or the written bytes.
 * cleanup stops the application and leaves the folder after every slot, so no slot sees another
 * slot's state. The helpers in the unnamed namespace find widgets by object name, fill tables,
 * answer the save dialog and build curves from stored timestamps.
 */
#include <sqlite3.h>
#include <sys/resource.h>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <csignal>

#include "app/csv_export.h"
#include "app/fields.h"
#include "app/globals.h"
#include "app/progress.h"
#include "app/widgets.h"
#include "demo_data.h"
#include "report/csv_text.h"
#include "report/ht_check_settings.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

// The title and appendix tables with their defaults, and the CSV export of the chart.

namespace {

// Looks the tables and buttons up by object name in the running window, so each call sees the
// widgets of the application started in the current slot.
QTableWidget* title_table() {
    return widget<QTableWidget>("table_title_fields");
}
QTableWidget* appendix_table() {
    return widget<QTableWidget>("table_appendix_fields");
}
QPushButton* button(const char* name) {
    return widget<QPushButton>(name);
}

// Replaces every field row of `table` with `rows`. Setting the row count to one keeps only the
// header row, and each pair then gets a row appended by _add_field. An empty name or value leaves
// that cell without an item, like a cell the user never typed in, so FieldRows{{"", ""}} gives one
// blank row.
void set_rows(QTableWidget* table, const FieldRows& rows) {
    table->setRowCount(1);
    for (const auto& [name, value] : rows) {
        _add_field(table);
        // _add_field appends at the end, so the new row is always the last one.
        const int row = table->rowCount() - 1;
        if (!name.isEmpty()) {
            table->setItem(row, 0, new QTableWidgetItem(name));
        }
        if (!value.isEmpty()) {
            table->setItem(row, 1, new QTableWidgetItem(value));
        }
    }
}

// Answers the save-file dialog with `path` (the empty text cancels).
void answer_save_dialog(const QString& path) {
    // Starts from the installed responders so that scripted prompts keep being answered; only the
    // file dialog responder is replaced.
    UiResponders r = ui_responders();
    r.file = [path](const FileDialogRequest& request) {
        // Any other file request, or a save dialog under another title, is cancelled with the
        // empty text.
        return request.save && request.title == "Save CSV file" ? path : QString();
    };
    install_ui_responders(r);
}

// Reads a file whole. A relative name resolves against the working directory, which is the case
// folder in the export slot.
QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QFile::ReadOnly);
    return f.readAll();
}

// A curve of readings (stored timestamp, value, stored as an integer).
CurveSeries curve(const QString& label, const std::vector<std::tuple<double, double, bool>>& at) {
    // dts holds the local time derived from each stored timestamp, while dts_ORIG keeps the stored
    // number itself. vals and integral stay index-aligned with both, one entry per tuple.
    CurveSeries c;
    c.label = label;
    for (const auto& [ts, value, integral] : at) {
        c.dts.push_back(get_localdt_from_ts(ts));
        c.dts_ORIG.push_back(ts);
        c.vals.push_back(value);
        c.integral.push_back(integral);
    }
    return c;
}

// Stored timestamp of a wall-clock time in Berlin winter (UTC+1).
double cet(int h, int m, int s = 0) {
    // The offset of 3600 seconds fixes UTC+1, whatever the process's time zone. For example,
    // cet(10, 0, 10) gives the epoch milliseconds of 09:00:10 UTC on that day.
    return double(
        QDateTime(QDate(2025, 1, 15), QTime(h, m, s), Qt::OffsetFromUTC, 3600).toMSecsSinceEpoch());
}

}  // namespace

// Lets CurveMap travel through QTest::addColumn and QFETCH in the csv_text table.
Q_DECLARE_METATYPE(qx::CurveMap)

class TestFieldsCsv : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    // Runs after every slot, passed or failed. The application is stopped before its folder is
    // left, so no open file of the folder is kept.
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void tables_start_with_their_header_rows() {
        ScriptedUser user;
        // Every start shows the notice that begins "IMPORTANT MESSAGE:". It is expected before
        // start_app, so it is answered instead of being left over.
        user.expect_prompt("IMPORTANT MESSAGE:");
        cases_.enter();
        qx::test::start_app();
        // Row 0 is the header row, with "Name" over the names. rows_of_table and fields_of_table
        // skip it, which is why front() is the first real field.
        QCOMPARE(texter(title_table()->item(0, 0)), QString("Name"));
        // Eight rows: the header and seven default title fields, from "Chart ID" to "P.O. / W.O.
        // No.".
        QCOMPARE(title_table()->rowCount(), 8);
        QCOMPARE(rows_of_table("table_title_fields").front(),
                 std::make_pair(QString("Chart ID"), QString()));
        QCOMPARE(fields_of_table("table_title_fields").keys().back(), QString("P.O. / W.O. No."));
        // The appendix starts with a single blank field row under its header.
        QCOMPARE(rows_of_table("table_appendix_fields"), (FieldRows{{QString(), QString()}}));
        // The header row cannot be selected.
        QVERIFY(!(title_table()->item(0, 0)->flags() & Qt::ItemIsSelectable));

        // Title: only a mouse click enables delete; appendix: any selection change.
        title_table()->setCurrentCell(2, 1);
        QVERIFY(!button("btn_delete_title_field")->isEnabled());
        emit title_table()->cellClicked(2, 1);
        QVERIFY(button("btn_delete_title_field")->isEnabled());
        appendix_table()->setCurrentCell(1, 0);
        QVERIFY(button("btn_delete_appendix_field")->isEnabled());

        // Cancel removes nothing; OK removes the current row; both disable the button.
        user.expect_prompt("Delete?", 0);
        // Answer index 0 cancels, so all 8 rows stay.
        button("btn_delete_title_field")->click();
        QCOMPARE(title_table()->rowCount(), 8);
        QVERIFY(!button("btn_delete_title_field")->isEnabled());
        emit title_table()->cellClicked(2, 1);
        // Index 1 confirms and removes row 2, the default "Line / ISO / Drawing No.", so 8 rows
        // become 7.
        user.expect_prompt("Delete?", 1);
        button("btn_delete_title_field")->click();
        QCOMPARE(title_table()->rowCount(), 7);
        QVERIFY(!fields_of_table("table_title_fields").contains("Line / ISO / Drawing No."));
        title_table()->setCurrentCell(-1, -1);  // no current row: nothing to remove
        emit title_table()->cellClicked(0, 0);  // a click on the header cell enables it too
        user.expect_prompt("Delete?", 1);
        // The prompt is still shown, but with no current row the count stays at 7.
        button("btn_delete_title_field")->click();
        QCOMPARE(title_table()->rowCount(), 7);
        // all_answered fails the slot if a scripted prompt was never shown; report() lists what
        // was seen and what was missed.
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void defaults_are_saved_whole_and_loaded_in_order() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        cases_.enter();
        qx::test::start_app();
        // A tool setting stored under kind "settings" before anything else, so that the refusal
        // below can prove it keeps its value of 50.
        write_setting(*db_reports_data, "settings_y_grid", "settings", "50");

        // Values come back as typed, a leading byte order mark included.
        set_rows(title_table(), {{"Weld ID", "A"},
                                 {"", ""},
                                 {"Customer", "x, \"y\"\nz"},
                                 {"Weld ID", QString(QChar(0xFEFF)) + "B"}});
        // Saving asks for confirmation and then confirms. Both prompts are scripted before the
        // click, in the order they appear.
        user.expect_prompt("Replace the current defaults?");
        user.expect_prompt("New defaults set up.");
        button("btn_set_default")->click();
        // New rows here, so the load below must erase them to pass.
        set_rows(title_table(), {{"Other", "1"}});
        user.expect_prompt("Erase all title fields and load the current defaults?");
        button("btn_load_default")->click();
        QCOMPARE(
            rows_of_table("table_title_fields"),
            (FieldRows{
                {"Weld ID", QString(QChar(0xFEFF)) + "B"}, {"", ""}, {"Customer", "x, \"y\"\nz"}}));

        // A name the tool keeps its own settings under is refused; nothing changes.
        set_rows(title_table(), {{"Material", "P91"}, {"settings_y_grid", "7"}});
        user.expect_prompt("Replace the current defaults?");
        user.expect_prompt("The title field \"settings_y_grid\" cannot be saved as a default");
        button("btn_set_default")->click();
        // settings_y_grid keeps 50 under kind "settings". The keys show that "Material", the valid
        // row next to the refused one, was not saved either: a refusal stores nothing.
        QCOMPARE(*get_preferences(*db_reports_data, "settings").get("settings_y_grid"),
                 QString("50"));
        QCOMPARE(get_preferences(*db_reports_data).keys(),
                 (std::vector<QString>{"Weld ID", "", "Customer"}));

        // A database held by another program: the message, and not half the defaults.
        sqlite3* holder = nullptr;
        // A second connection to the reports database file. BEGIN IMMEDIATE takes its write lock,
        // so the tool's own writes fail while the lock is held.
        sqlite3_open("reporttool.db", &holder);
        sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        set_rows(title_table(), {{"Heat No.", "H1"}});
        user.expect_prompt("Replace the current defaults?");
        user.expect_prompt("Saving the default title fields failed:");
        button("btn_set_default")->click();
        // The lock is released only after the click. The keys are then checked to be the three
        // stored before.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QCOMPARE(get_preferences(*db_reports_data).keys(),
                 (std::vector<QString>{"Weld ID", "", "Customer"}));

        // No field rows: every default goes; loading then leaves the header row alone.
        set_rows(title_table(), {});
        user.expect_prompt("Replace the current defaults?");
        user.expect_prompt("New defaults set up.");
        button("btn_set_default")->click();
        user.expect_prompt("Erase all title fields");
        button("btn_load_default")->click();
        // Only the header row is left, because loading an empty set of defaults erased the field
        // rows.
        QCOMPARE(title_table()->rowCount(), 1);

        // A stored default longer than a field takes is not loaded emptied (a later "Set
        // default" would store it so): the fields stay as they are.
        write_setting(*db_reports_data, "Customer", "title_fields", QString(20001, 'c'));
        set_rows(title_table(), {{"Other", "1"}});
        user.expect_prompt("Erase all title fields");
        user.expect_prompt(
            "The stored default \"Customer\" is longer than 20,000 characters. "
            "The title fields are left as they are.");
        button("btn_load_default")->click();
        // The row set before the load is still the only row.
        QCOMPARE(rows_of_table("table_title_fields"), (FieldRows{{"Other", "1"}}));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // Settings are keyed by name alone: a default under one of the tool's own names would
    // replace that setting.
    void names_the_tool_keeps_are_refused_as_defaults_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("version") << "report_tool_version";
        QTest::newRow("chart preference") << "settings_y_grid";
        // Names that only share a prefix with a known setting are refused too, as "settings_later"
        // and "ht_check_later" show.
        QTest::newRow("any chart preference name") << "settings_later";
        QTest::newRow("manual serial number") << "temp_serial_10.0.0.7";
        QTest::newRow("heat treatment procedure") << "ht_check_hold_min_f";
        QTest::newRow("any heat treatment name") << "ht_check_later";
        QTest::newRow("the window's place, before it is stored") << "window_geometry";
        // A name already stored under a kind other than title fields; the slot below stores it
        // under "cursors".
        QTest::newRow("stored under another kind") << "cursor_left";
    }
    void names_the_tool_keeps_are_refused_as_defaults() {
        QFETCH(QString, name);
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        cases_.enter();
        qx::test::start_app();
        HtProcedure procedure;
        // A procedure with hold_min_f at 1125 is saved first, so its stored values can be compared
        // after the refusal.
        procedure.hold_min_f = 1125;
        save_ht_procedure(*db_reports_data, procedure);
        write_setting(*db_reports_data, "cursor_left", "cursors", "on");
        // One real default is stored up front; after the refusal it must still be the only key.
        write_setting(*db_reports_data, "Weld ID", "title_fields", "W1");

        set_rows(title_table(), {{"Material", "P91"}, {name, "7"}});
        user.expect_prompt("Replace the current defaults?");
        user.expect_prompt(
            QStringLiteral("The title field \"%1\" cannot be saved as a default").arg(name));
        button("btn_set_default")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // For every refused name, the procedure, the cursor setting's kind and the defaults stay
        // as they were.
        QVERIFY(load_ht_procedure(*db_reports_data) == procedure);
        QCOMPARE(*setting_type(*db_reports_data, "cursor_left"), QString("cursors"));
        QCOMPARE(get_preferences(*db_reports_data).keys(), std::vector<QString>{"Weld ID"});
    }

    void csv_text_data() {
        QTest::addColumn<CurveMap>("curves");
        QTest::addColumn<QString>("expected");
        CurveMap one;
        // Readings at 10:00:10 and 10:00:50 share the minute 10:00, so one row comes out, holding
        // 851, the later of the two.
        one.set("Ch 1", curve("Ch 1", {{cet(10, 0, 10), 850, true}, {cet(10, 0, 50), 851, true}}));
        QTest::newRow("last reading of a minute") << one << "time,Ch 1\r\n2025-01-15 10:00,851\r\n";

        CurveMap later;
        // Map keys "Ch 1" and "TC 1" order the columns, and the header shows the curve labels A
        // and B, not the keys.
        later.set("Ch 1", curve("A", {{cet(10, 0), 1, true}, {cet(10, 1), 2, true}}));
        later.set(
            "TC 1",
            curve("B", {{cet(9, 58), 3, true}, {cet(9, 59), 4, true}, {cet(10, 0), 5, true}}));
        // Minutes appear in order of first appearance. A gives 10:00 and 10:01, then B adds 09:58
        // and 09:59 after them. B's 10:00 reading joins A's row, and a curve with no reading in a
        // minute leaves its cell empty.
        QTest::newRow("minutes of a later curve come last")
            << later
            << "time,A,B\r\n2025-01-15 10:00,1,5\r\n2025-01-15 10:01,2,\r\n"
               "2025-01-15 09:58,,3\r\n2025-01-15 09:59,,4\r\n";

        CurveMap numbers;
        // The last element of each tuple is the integral flag.
        numbers.set("Ch 1", curve("Ch 1", {{cet(1, 0), 0.0, false},
                                           {cet(1, 1), 850.0, false},
                                           {cet(1, 2), 850, true},
                                           {cet(1, 3), 849.75, false},
                                           {cet(1, 4), std::nan(""), false}}));
        // The flag chooses the written form. 850 flagged integral prints "850", while 850.0 not
        // flagged prints "850.0". A zero that is not flagged still prints "0", 849.75 keeps its
        // digits, and NaN leaves the cell empty.
        QTest::newRow("number forms")
            << numbers
            << "time,Ch 1\r\n2025-01-15 01:00,0\r\n2025-01-15 01:01,850.0\r\n"
               "2025-01-15 01:02,850\r\n2025-01-15 01:03,849.75\r\n2025-01-15 01:04,\r\n";

        CurveMap damaged;
        damaged.set("Ch 1", curve("Ch 1", {{cet(1, 0, 10), 850.5, false},
                                           {cet(1, 0, 50), std::nan(""), false},
                                           {cet(1, 1, 10), std::nan(""), false}}));
        // NaN readings give way to a valid one in the same minute. 01:00 keeps 850.5 from 01:00:10
        // although the later reading at 01:00:50 is NaN. 01:01 has no valid reading, so its cell
        // stays empty.
        QTest::newRow("a damaged reading keeps the minute's valid one")
            << damaged << "time,Ch 1\r\n2025-01-15 01:00,850.5\r\n2025-01-15 01:01,\r\n";

        CurveMap large;
        // The double nearest 9223372036854775807 is 2^63, one past the largest 64-bit integer, so
        // the expected text writes it in real form even though it is flagged integral. Its
        // negative, -2^63, fits and is written as an integer. Reals are written in plain decimals
        // and never with an exponent, as 0.00001 and 25000000.0 show.
        large.set("Ch 1", curve("Ch 1", {{cet(1, 0), 1000000.0, false},
                                         {cet(1, 1), 1000000.5, false},
                                         {cet(1, 2), 25000000.0, false},
                                         {cet(1, 3), 0.00001, false},
                                         {cet(1, 4), -1234567.25, false},
                                         {cet(1, 5), 1000000, true},
                                         {cet(1, 6), 9223372036854775807.0, true},
                                         {cet(1, 7), -9223372036854775807.0, true}}));
        QTest::newRow("large and small real numbers in plain decimals")
            << large
            << "time,Ch 1\r\n2025-01-15 01:00,1000000.0\r\n2025-01-15 01:01,1000000.5\r\n"
               "2025-01-15 01:02,25000000.0\r\n2025-01-15 01:03,0.00001\r\n"
               "2025-01-15 01:04,-1234567.25\r\n2025-01-15 01:05,1000000\r\n"
               "2025-01-15 01:06,9223372036854776000.0\r\n"
               "2025-01-15 01:07,-9223372036854775808\r\n";

        CurveMap quoted;
        // A label with a comma, quotes and a line break is quoted whole. The inner quotes are
        // doubled and the line break is kept inside the quotes.
        quoted.set("Ch 1", curve("Zone 1, \"north\"\nside", {{cet(1, 0), 1, true}}));
        QTest::newRow("quoted label")
            << quoted << "time,\"Zone 1, \"\"north\"\"\nside\"\r\n2025-01-15 01:00,1\r\n";

        // A channel name from the controller file that a spreadsheet would run as a formula.
        CurveMap formula;
        // Both labels get a leading apostrophe, whether they start with "=" or "-". The first one
        // also holds quotes, so it is quoted after the apostrophe is added.
        formula.set("Ch 1", curve("=HYPERLINK(\"x\")", {{cet(1, 0), 1, true}}));
        formula.set("Ch 2", curve("-10 zone", {{cet(1, 0), 2, true}}));
        QTest::newRow("formula-like labels")
            << formula << "time,\"'=HYPERLINK(\"\"x\"\")\",'-10 zone\r\n2025-01-15 01:00,1,2\r\n";

        CurveMap shared;
        shared.set("Ch 1", curve("Zone", {{cet(1, 0), 1, true}}));
        // Two curves share the label "Zone" under different keys. Each keeps its own column, and
        // at 01:01 only the second is filled.
        shared.set("Ch 2", curve("Zone", {{cet(1, 0), 2, true}, {cet(1, 1), 3, true}}));
        QTest::newRow("two curves with one label keep their own readings")
            << shared << "time,Zone,Zone\r\n2025-01-15 01:00,1,2\r\n2025-01-15 01:01,,3\r\n";

        // 02:30 happens twice on 26 October 2025 in Berlin: 00:30 and 01:30 UTC.
        const double first =
            double(QDateTime(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch());
        CurveMap repeated;
        // The second reading comes one hour (3,600,000 ms) after the first. Both show as 02:30
        // local time, yet they give two rows instead of merging into one minute.
        repeated.set("Ch 1", curve("Ch 1", {{first, 1, true}, {first + 3600000, 2, true}}));
        QTest::newRow("the repeated autumn hour")
            << repeated << "time,Ch 1\r\n2025-10-26 02:30,1\r\n2025-10-26 02:30,2\r\n";

        // An empty map still gives the header line, which is also what the export slot gets back
        // from a cleared chart.
        QTest::newRow("no curves") << CurveMap{} << "time\r\n";
    }
    void csv_text() {
        // The expected rows are wall-clock times in that zone, so any other TZ setting skips the
        // slot rather than failing it.
        if (qgetenv("TZ") != "Europe/Berlin") {
            QSKIP("the cases are written in Berlin's time");
        }
        QFETCH(CurveMap, curves);
        QFETCH(QString, expected);
        // make_csv returns bytes. They are read as UTF-8 and compared with the expected text, CRLF
        // line ends included.
        QCOMPARE(QString::fromUtf8(make_csv(curves)), expected);
    }

    // A write that fails at its end (a full disk; here a limit on file sizes) leaves the
    // earlier file as it was and says so: a write small enough for Qt's buffer was put in
    // place cut short, or empty, and called saved.
    void a_write_cut_short_leaves_the_earlier_file_data() {
        QTest::addColumn<int>("bytes");
        // Both sizes are past the 4096-byte file size limit set below. 10,000 bytes can stay in
        // Qt's write buffer until the end of the write; 100,000 cannot.
        QTest::newRow("within Qt's buffer") << 10000;
        QTest::newRow("past it") << 100000;
    }
    void a_write_cut_short_leaves_the_earlier_file() {
        QFETCH(int, bytes);
        const QString dir = cases_.enter();
        const QString path = dir + "/target.csv";
        {
            // The braces close the file, so "OLD CONTENT" is on disk before the limit is set.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD CONTENT");
        }
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        // Soft limit of 4096 bytes with the hard limit kept, so the original limit can be restored
        // without privilege.
        const rlimit small{4096, before.rlim_max};
        // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error instead. The earlier handler is kept so it
        // can be restored.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            // write_file_atomically reports failure by throwing std::runtime_error; its text is
            // kept for the check below.
            write_file_atomically(path, QByteArray(bytes, 'x'));
        } catch (const std::runtime_error& e) {
            message = QString::fromUtf8(e.what());
        }
        // The limit and handler are restored before any QVERIFY, because a failing check returns
        // from the slot at once.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
        QVERIFY2(message.startsWith(path + " cannot be written: "), qPrintable(message));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("OLD CONTENT"));
        // Only target.csv is in the folder, so the failed write left no other file behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"target.csv"});

        // A link is not written through: what it leads to stays as it was.
        const QString link = dir + "/link.csv";
        // link.csv is a symbolic link to target.csv. Writing to it must throw and leave
        // target.csv's bytes as they were.
        QVERIFY(QFile::link(path, link));
        QVERIFY_EXCEPTION_THROWN(write_file_atomically(link, "new"), std::runtime_error);
        // Reopened so that readAll starts from the beginning again.
        kept.close();
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("OLD CONTENT"));
    }

    void export_writes_what_the_chart_shows() {
        const QString dir = cases_.enter();
        DemoOptions options;
        // Two days of readings, one every 600 seconds, from one controller.
        options.days = 2;
        options.interval_s = 600;
        options.controllers = 1;
        write_demo_data(dir, options);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        // With the first demo controller chosen, the export button is enabled.
        QVERIFY(button("btn_export_csv")->isEnabled());

        // The progress bar shows while the file is made (at once here) and closes before
        // the message. It cannot be put away meanwhile, which would let the window take
        // clicks that change the readings being written.
        QStringList shown;
        std::optional<bool> stayed;
        // With no delay, the bar shows on the first progress report.
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int percent) {
            shown << label + " " + QString::number(percent);
            auto* bar = WINDOW->findChild<QProgressDialog*>();
            // On the first call that finds the bar visible, both Escape and close() are tried.
            // stayed records whether the bar was still visible afterwards, and later calls leave
            // it alone.
            if (!stayed && bar && bar->isVisible()) {
                QTest::keyClick(bar, Qt::Key_Escape);
                bar->close();
                stayed = bar->isVisible();
            }
        });
        // The dialog answers with out.csv in the case folder, and the success message must name
        // that path.
        answer_save_dialog(dir + "/out.csv");
        user.expect_prompt("Exported CSV \"" + dir + "/out.csv\" has been saved.");
        button("btn_export_csv")->click();
        // The listener and the 500 ms delay are put back, so later steps see the usual progress
        // behaviour.
        set_progress_listener({});
        set_progress_delay_ms(500);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.first().startsWith("Exporting the CSV file "));
        QCOMPARE(stayed, std::optional<bool>(true));
        QCOMPARE(shown.last(), QString("Exporting the CSV file 100"));
        const QByteArray written = read_all("out.csv");
        QVERIFY(written.startsWith("time,"));
        // One CRLF line for the header, plus one per "Ch 1" reading. The readings are 600 seconds
        // apart, so each lands in its own minute.
        QCOMPARE(written.count("\r\n"), 1 + int(CURRENT_POINTS_CACHE.get("Ch 1")->vals.size()));

        // A target that cannot be written: a message, the earlier file whole.
        answer_save_dialog(dir + "/missing/out.csv");
        user.expect_prompt("Exporting the CSV file failed:");
        button("btn_export_csv")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The missing folder is not created in order to write into it.
        QVERIFY(!QFile::exists(dir + "/missing"));

        // The program's database and the controller files are never replaced.
        for (const QString name : {"reporttool.db", "10.0.0.21-DB.db"}) {
            const QByteArray before = read_all(name);
            answer_save_dialog(dir + "/" + name);
            user.expect_prompt("Exporting the CSV file failed:");
            button("btn_export_csv")->click();
            QVERIFY2(user.all_answered(), qPrintable(user.report()));
            // prompts.back() is the failure message just answered.
            QVERIFY(user.prompts.back().text.contains("is a database, which is not replaced"));
            QCOMPARE(read_all(name), before);
        }

        // A refresh that cleared the chart: nothing of the earlier chart is exported.
        widget<QComboBox>("combo_master_ch")->setCurrentIndex(0);
        answer_save_dialog(dir + "/out.csv");
        user.expect_prompt("Exported CSV");
        button("btn_export_csv")->click();
        QCOMPARE(read_all("out.csv"), QByteArray("time\r\n"));
        answer_save_dialog(QString());
        button("btn_export_csv")->click();  // cancelled: nothing asked, nothing written
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }
};

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFieldsCsv)
#include "test_fields_csv.moc"
