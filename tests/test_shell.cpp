/*
 * Exercises the report tool's window, start-up and dialogs under QtTest. QtTest calls init and
 * cleanup around every test function, and around every data row too. Most cases first lay down
 * files or database rows, then queue the prompts they expect on a ScriptedUser, then call
 * start_app. After that they inspect WINDOW, the shared CURRENT state and db_reports_data. Cases
 * that drive a modal dialog arm answer_next_dialog before the call that opens it, because that
 * call blocks in the dialog's own loop until the queued key press ends it. Failed starts are
 * judged by run_program's return value and captured standard error, and once by a child process
 * ended with a signal.
 */
#include <sqlite3.h>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSvgWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest>
#include <csignal>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/reporttool_db.h"
#include "store/version.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

namespace {

// Gives the whole file as bytes. A path that cannot be opened yields an empty array, because
// readAll on an unopened QFile returns nothing.
QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QFile::ReadOnly);
    return f.readAll();
}

// Opening for writing creates the file or truncates an existing one, so the result is always an
// empty file at the given relative path.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QFile::WriteOnly));
}

// Collects every item text of the combo box found by object name, in order, so a test can compare
// the whole list including its leading empty entry.
QStringList combo_entries(const char* name) {
    QStringList out;
    auto* combo = widget<QComboBox>(name);
    for (int i = 0; i < combo->count(); ++i) {
        out << combo->itemText(i);
    }
    return out;
}

// Answers the next modal dialog that opens with a key press, then returns the dialog's
// widgets as they were at that moment through `seen`.
void answer_next_dialog(int key, std::function<void(QDialog*)> seen = {}) {
    // A zero-delay single shot runs when the event loop next turns, which happens inside the modal
    // dialog's exec loop started by the caller's next call. This is why the helper must be armed
    // before that call and not after it.
    QTimer::singleShot(0, [key, seen] {
        // The active modal widget is the dialog opened in the meantime; if there is none, the test
        // fails inside this lambda.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (seen) {
            seen(dialog);
        }
        // The key goes to the dialog itself: Escape rejects it, and Return presses its default
        // button.
        QTest::keyClick(dialog, Qt::Key(key));
    });
}

}  // namespace

class TestShell : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    // Runs before every test function and every data row; cleanup undoes it afterwards.
    void init() { cases_.enter(); }

    // The app is stopped first, while the case folder is still entered, and only then is the
    // folder left.
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    // Of the eight entries made, three count: the combined file, plus two address-named files
    // ending in -DB.db, matched regardless of case. A name with nothing before -DB, a text file, a
    // file in a subfolder and a folder named like a controller file are all left out.
    void discovery_lists_only_controller_files_in_the_folder() {
        touch("10.0.0.5-DB.db");
        touch("QuellixDB.db");
        touch("notes.txt");
        touch("10.0.0.7-db.DB");
        touch("-DB.db");  // no address: not a controller
        QDir().mkpath("old");
        touch("old/10.0.0.6-DB.db");
        QDir().mkpath("10.0.0.9-DB.db");  // a folder named like a controller file
        auto found = get_controller_dbs_paths();
        QCOMPARE(found.size(), std::size_t(3));
        // The combined file is always listed first, with its name stripped of the .db ending.
        QCOMPARE(found[0], std::make_pair(QString("QuellixDB"), QString("QuellixDB.db")));
        // The order of the address-named entries is not fixed, so their names are sorted before
        // comparing.
        QStringList rest{found[1].first, found[2].first};
        rest.sort();
        QCOMPARE(rest, (QStringList{"10.0.0.5", "10.0.0.7"}));
    }

    void starting_in_an_empty_folder() {
        ScriptedUser user;
        // With no controller file present, the start shows this message, and the scripted user
        // answers it.
        user.expect_prompt("IMPORTANT MESSAGE:\n\nNo controller data has been found!");
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The offscreen screen is narrower than the window: its left edge stays on it.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.width() < 900);
        QCOMPARE(WINDOW->x(), screen.left());
        // With no controllers, the combo holds only the empty entry and no controller id is
        // chosen, while the master channel still defaults to Ch 1 in both the widget and CURRENT.
        QCOMPARE(combo_entries("combo_controller_id"), QStringList{""});
        QCOMPARE(widget<QComboBox>("combo_master_ch")->currentText(), QString("Ch 1"));
        QCOMPARE(*CURRENT.chart.master_channel, QString("Ch 1"));
        QVERIFY(!CURRENT.controller_id);

        QCOMPARE(WINDOW->windowTitle(), "Quellix Report Tool - " + VERSION);
        // It is shorter too: the window is no bigger than the screen leaves room for, and no
        // smaller than its contents need.
        QCOMPARE(WINDOW->size(), QSize(900, 800)
                                     .boundedTo(screen.size() - QSize(10, 40))
                                     .expandedTo(WINDOW->minimumSizeHint()));
        QCOMPARE(WINDOW->pos().y(), screen.top());
        auto* logo = WINDOW->findChild<QSvgWidget*>();
        QVERIFY(logo);
        // The logo is an SVG widget of a fixed size; a label named label_qx_logo may exist, but it
        // must carry no text.
        QCOMPARE(logo->size(), QSize(156, 57));
        QVERIFY(!WINDOW->findChild<QLabel*>("label_qx_logo") ||
                WINDOW->findChild<QLabel*>("label_qx_logo")->text().isEmpty());

        // A fresh report database holds exactly one settings row, whose value is the running
        // version. It also holds five tables besides sqlite_sequence, which SQLite makes on its
        // own.
        Rows settings = db_reports_data->get_rows("SELECT name, value, type FROM settings");
        QCOMPARE(settings.size(), std::size_t(1));
        QCOMPARE(to_text(settings[0]["value"]), VERSION);
        QCOMPARE(db_reports_data
                     ->get_rows("SELECT name FROM sqlite_master WHERE type='table' "
                                "AND name != 'sqlite_sequence'")
                     .size(),
                 std::size_t(5));
    }

    // Settings stored before the start survive it. Only the version row's value changes, from
    // older to VERSION, so the row count stays at two.
    void starting_again_only_rewrites_the_version() {
        {
            // The handle lives only in this block, so it is closed before the app opens the same
            // file.
            auto db = open_reporttool_db();
            write_setting(*db, "report_tool_version", "version", "older");
            write_setting(*db, "Customer", "title_fields", "ACME");
        }
        touch("QuellixDB.db");
        ScriptedUser user;  // only the combined file: no message
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The combined file is listed after the empty entry, and the chosen controller id is the
        // empty text rather than no value at all.
        QCOMPARE(combo_entries("combo_controller_id"), (QStringList{"", "QuellixDB"}));
        QCOMPARE(*CURRENT.controller_id, QString(""));
        QCOMPARE(*CURRENT.title_fields.get("Customer"), QString("ACME"));
        auto prefs = get_preferences(*db_reports_data, "version");
        QCOMPARE(*prefs.get("report_tool_version"), VERSION);
        QCOMPARE(db_reports_data->get_rows("SELECT name FROM settings").size(), std::size_t(2));
    }

    // Steps through the wizard pages with the forward and back buttons and the history button,
    // checking each button's state and text on every page.
    void wizard_buttons_follow_the_page() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        auto* pages = widget<QStackedWidget>("tab_widget");
        auto* back = widget<QPushButton>("btn_back");
        auto* fwd = widget<QPushButton>("btn_fwd");
        auto* generate = widget<QPushButton>("btn_generate_report");
        struct Expect {
            bool back_on, fwd_visible, fwd_on;
            QString fwd_text;
            bool generate_visible;
        };
        // Expected states for pages 0 to 4. On pages 0 to 2 the forward button names the next
        // step. On page 3 it is hidden and generate shows. On page 4, the history page, it is
        // disabled and has no text.
        const Expect expected[] = {
            {false, true, true, "Next step >\nTo Additional info", false},
            {true, true, true, "Next step >\nTo Attachments", false},
            {true, true, true, "Next step >\nTo Generate report", false},
            {true, false, true, "", true},
            {true, true, false, "", false},
        };
        auto check = [&](int page) {
            QCOMPARE(pages->currentIndex(), page);
            // Every checked page is saved as an image in the output folder, so layouts can be
            // looked at after the run.
            WINDOW->grab().save(
                QStringLiteral("%1/page_%2.png").arg(qx::test::output_dir()).arg(page));
            const Expect& e = expected[page];
            QCOMPARE(back->isEnabled(), e.back_on);
            QCOMPARE(back->text(), QString("<"));
            QCOMPARE(fwd->isVisible(), e.fwd_visible);
            QCOMPARE(fwd->isEnabled(), e.fwd_on);
            QCOMPARE(fwd->text(), e.fwd_text);
            QCOMPARE(generate->isVisible(), e.generate_visible);
        };
        check(0);
        for (int page = 1; page <= 3; ++page) {
            fwd->click();
            check(page);
        }
        QVERIFY(!generate->isEnabled());  // the report holds no chart

        back->click();
        back->click();
        back->click();
        check(0);
        // History is opened from page 0 through its own button, yet back from it lands on page 3,
        // not on the page it was opened from.
        widget<QPushButton>("btn_history")->click();
        check(4);
        back->click();
        check(3);
    }

    void brand_logo_double_click_thanks_the_customer() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        // The thanks prompt is queued only after the start, so the start's own message is answered
        // first, in the order the prompts come.
        user.expect_prompt(
            "\tThank you for being an invaluable customer of Quellix Controls!\n"
            "\t\tPlease visit our website at https://www.quellix-controls.example");
        QTest::mouseDClick(WINDOW->findChild<QSvgWidget*>(), Qt::LeftButton);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void table_cells_and_texter() {
        QTableWidget table(2, 2);
        // texter on a cell that was never set, which is a null item, gives a null text.
        QCOMPARE(texter(table.item(0, 0)), QString());
        // A cell made with an empty text has no display data at all and an empty data map, and it
        // stays selectable.
        auto* empty = new TableWidgetCell(QString(), {});
        table.setItem(0, 0, empty);
        QVERIFY(empty->data(Qt::DisplayRole).isNull());
        QVERIFY(empty->get_data().isEmpty());
        QVERIFY(empty->flags() & Qt::ItemIsSelectable);

        // Built with true and a colour, the cell's flags are only ItemIsEditable, its background
        // is that colour, and its data map keeps the given pair.
        auto* header = new TableWidgetCell("7", {{"sid", "Ch 1"}}, true, QString("#fe890d"));
        table.setItem(0, 1, header);
        QCOMPARE(header->flags(), Qt::ItemFlags(Qt::ItemIsEditable));
        QCOMPARE(header->background().color().name(), QString("#fe890d"));
        QCOMPARE(header->get_data().value("sid").toString(), QString("Ch 1"));
        QCOMPARE(texter(header), QString("7"));

        int clicks = 0;
        QObject::connect(&table, &QTableWidget::itemClicked, [&clicks] { ++clicks; });
        // The table must be shown so that visualItemRect and the synthetic click have real
        // geometry; the click still emits itemClicked once, though the cell is not selectable.
        table.show();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualItemRect(header).center());
        QCOMPARE(clicks, 1);
    }

    void prompt_dialog_forms() {
        // No app is started in this case, so WINDOW is cleared before the dialogs are opened.
        WINDOW = nullptr;
        // Escape on a text entry gives the text as it stood.
        answer_next_dialog(Qt::Key_Escape, [](QDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Info"));
            auto* field = d->findChild<QLineEdit*>();
            QVERIFY(field);
            QCOMPARE(field->text(), QString("prefilled"));
            field->setText("typed");
            QCOMPARE(d->findChildren<QPushButton*>().size(), 1);
        });
        // Opened with the choice flag false and the entry flag true, the dialog has one button and
        // a prefilled field. Escape gives accepted 0, yet text still carries what was typed.
        PromptResult entry = InfoMessage("Serial?", false, true, {}, QString("prefilled"));
        QCOMPARE(entry.accepted, 0);
        QCOMPARE(*entry.text, QString("typed"));

        // A choice without items has no drop-down and gives the bare flag.
        answer_next_dialog(Qt::Key_Return, [](QDialog* d) {
            QVERIFY(!d->findChild<QComboBox*>());
            QCOMPARE(d->findChildren<QPushButton*>().size(), 2);
        });
        // With the choice flag true and an empty item list, there is no drop-down and two buttons.
        // Return gives 1 and leaves text empty.
        PromptResult bare = InfoMessage("Pick", true, false, {}, std::nullopt, {});
        QCOMPARE(bare.accepted, 1);
        QVERIFY(!bare.text);

        // A choice returns the chosen item.
        answer_next_dialog(Qt::Key_Return, [](QDialog* d) {
            auto* combo = d->findChild<QComboBox*>();
            // The first item is preselected; switching to index 1 before Return makes that item
            // the returned text.
            QCOMPARE(combo->currentText(), QString("10.0.0.1"));
            combo->setCurrentIndex(1);
        });
        PromptResult choice =
            InfoMessage("Pick", true, false, {}, std::nullopt, {"10.0.0.1", "10.0.0.2"});
        QCOMPARE(choice.accepted, 1);
        QCOMPARE(*choice.text, QString("10.0.0.2"));

        // Mark-up is shown as rich text, plain text keeps its line breaks.
        answer_next_dialog(Qt::Key_Escape, [](QDialog* d) {
            auto* label = d->findChild<QLabel*>();
            // AutoText lets Qt decide, and the message with tags is detected as rich text; the
            // label's font size and margins are set by style.
            QCOMPARE(label->textFormat(), Qt::AutoText);
            QVERIFY(Qt::mightBeRichText(label->text()));
            QCOMPARE(label->styleSheet(), QString("QLabel{font-size: 9pt;}"));
            QCOMPARE(label->contentsMargins(), QMargins(0, 20, 50, 20));
        });
        // Escape on a yes/no question gives 0.
        QCOMPARE(InfoMessage("Do you want to <b>delete</b> note 1?<br>This action affects all "
                             "charts referring to this curve.",
                             true)
                     .accepted,
                 0);
    }

    void a_failing_handler_is_reported_and_the_window_keeps_working() {
        ScriptedUser user;
        user.expect_prompt("IMPORTANT MESSAGE:");
        qx::test::start_app();
        // Standard error is captured from here until the end of the case, so the handler's error
        // line can be searched.
        qx::test::StderrCapture err;
        QPushButton probe;
        int after = 0;
        // Two handlers are tied to the same signal through on, and the first one throws. The
        // second still runs on both clicks, and the error is written with the handler's name.
        on(&probe, &QPushButton::clicked, "probe_handler",
           [](bool) { throw std::runtime_error("deliberate failure"); });
        on(&probe, &QPushButton::clicked, "second_handler", [&after](bool) { ++after; });
        // The user is told as well, once per click, after the nested handlers have run.
        user.expect_prompt("The last action failed:\ndeliberate failure");
        user.expect_prompt("The last action failed:\ndeliberate failure");
        probe.click();
        probe.click();
        QCOMPARE(after, 2);
        QVERIFY(err.text().contains("Error in probe_handler: deliberate failure"));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // After the failures the window still responds: forward moves the wizard from page 0 to
        // page 1.
        widget<QPushButton>("btn_fwd")->click();
        QCOMPARE(widget<QStackedWidget>("tab_widget")->currentIndex(), 1);
    }

    void unusable_report_database_stops_the_start_data() {
        // Four ways the report database can be unusable, each paired with the text that both the
        // message and standard error must contain.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a database") << "garbage"
                                        << "not a database";
        QTest::newRow("a folder") << "folder"
                                  << "unable to open";
        QTest::newRow("locked") << "locked"
                                << "locked";
        QTest::newRow("missing a table") << "no settings table"
                                         << "no such table";
    }
    void unusable_report_database_stops_the_start() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // holder stays null except in the locked row. sqlite3_close on a null handle does nothing,
        // so closing after the run is done for every row.
        sqlite3* holder = nullptr;
        if (damage == "garbage") {
            QFile f("reporttool.db");
            QVERIFY(f.open(QFile::WriteOnly));
            f.write("garbage that is not SQLite");
        } else if (damage == "folder") {
            QVERIFY(QDir().mkdir("reporttool.db"));
        } else {
            // A database holding only an attachments table lacks the settings table, which is the
            // last row's case; the locked row uses the same file.
            DB db("reporttool.db");
            db.execute("CREATE TABLE attachments (id INTEGER PRIMARY KEY)");
            if (damage == "locked") {
                sqlite3_open("reporttool.db", &holder);
                // An exclusive transaction on a second connection keeps the file locked while the
                // program tries to start.
                sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            }
        }
        // Contents are taken only when the path is a file, so the folder row gives an empty array
        // and the final byte comparison is skipped.
        const QByteArray before =
            QFileInfo("reporttool.db").isFile() ? read_all("reporttool.db") : QByteArray();
        ScriptedUser user;
        user.expect_prompt("The Report Tool cannot start");
        qx::test::StderrCapture err;
        // run_program returns 1 instead of opening the window. A failed start must not change the
        // bytes of an existing database file.
        QCOMPARE(run_program(), 1);
        sqlite3_close(holder);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The first prompt shown must name the file and the reason.
        const QString shown = user.prompts.front().text;
        QVERIFY2(shown.contains("reporttool.db") && shown.contains(reason), qPrintable(shown));
        QVERIFY(err.text().contains(reason));
        if (!before.isEmpty()) {
            QCOMPARE(read_all("reporttool.db"), before);
        }
    }

    // A request to terminate or Ctrl-C ends the program also while the start-up failure
    // message waits for OK.
    void start_up_failure_message_ends_on_a_signal_data() {
        // Each row sends one signal to a program held at its start-up failure message.
        QTest::addColumn<int>("signal_number");
        QTest::newRow("terminate") << int(SIGTERM);
        QTest::newRow("Ctrl-C") << int(SIGINT);
    }
    void start_up_failure_message_ends_on_a_signal() {
        QFETCH(int, signal_number);
        // A child process is used because the signal must end a whole running program, not this
        // test.
        const QString program = QCoreApplication::applicationDirPath() + "/reporttool";
        QVERIFY2(QFile::exists(program), "build reporttool first");
        QDir().mkdir("reporttool.db");  // unusable: the start fails
        QProcess p;
        p.start(program, QStringList());
        QVERIFY(p.waitForStarted());
        QByteArray err;
        // The failure is written to standard error before the message is shown.
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("cannot start"), 30000);
        ::kill(static_cast<pid_t>(p.processId()), signal_number);
        // Waits up to ten seconds. If the program is still running it is killed, so no process
        // outlives the case, and then the failure is reported.
        const bool ended = p.waitForFinished(10000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the start-up failure message kept the program running");
        // Ending on the signal counts as a normal exit with code 1, the same code run_program
        // gives for a failed start.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
    }

    // Qt remembers the folder a file dialog was last in; saving starts in the working
    // folder all the same.
    void save_dialog_starts_in_the_working_folder() {
        // The first dialog is moved to another folder before being cancelled, so the file dialog
        // has that folder to remember.
        QVERIFY(QDir().mkdir("elsewhere"));
        const QString elsewhere = QDir("elsewhere").absolutePath();
        answer_next_dialog(Qt::Key_Escape, [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            files->setDirectory(elsewhere);
        });
        QCOMPARE(get_save_file_name("Save PDF file", "PDF files (*.pdf)"), QString());
        // For both titles the next dialog must open in the working folder; canonical paths are
        // compared so that links and relative forms do not differ.
        for (const char* title : {"Save PDF file", "Save CSV file"}) {
            QString started;
            answer_next_dialog(Qt::Key_Escape, [&](QDialog* dialog) {
                started = qobject_cast<QFileDialog*>(dialog)->directory().canonicalPath();
            });
            QCOMPARE(get_save_file_name(title, "Files (*)"), QString());
            QCOMPARE(started, QDir::current().canonicalPath());
        }
    }

    // A stored value of a megabyte is logged as a short excerpt on every start.
    void a_huge_stored_value_is_logged_as_an_excerpt() {
        // Two settings of one million characters each are stored, one among the preferences and
        // one as a title field.
        const QString huge = QString("v").repeated(1000000);
        {
            auto db = open_reporttool_db();
            write_setting(*db, "settings_y_grid", "settings", huge);
            write_setting(*db, "Customer", "title_fields", huge);
        }
        touch("QuellixDB.db");
        ScriptedUser user;
        QString log;
        {
            // Captures standard output, descriptor 1, only while the app starts.
            qx::test::StreamCapture out(1);
            qx::test::start_app();
            log = out.text();
        }
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The full value still reaches CURRENT; only the log is shortened.
        QCOMPARE(*CURRENT.title_fields.get("Customer"), huge);
        const QStringList lines = log.split('\n');
        // At least one line mentions set filter, so the log under test is not empty.
        QVERIFY(!lines.filter("set filter").isEmpty());
        for (const QString& line : lines) {
            QVERIFY2(line.size() < 1000, qPrintable(line.left(120)));
        }
        // Each of the two huge values appears once as an excerpt followed by an ellipsis and its
        // length in characters.
        QCOMPARE(lines.filter(QString::fromUtf8("\u2026 (1000000 characters)")).size(), 2);
    }

    // Another program writing to the tool's database as it starts (a second window storing
    // a large attachment) does not keep it from starting: the version record is told on
    // standard error instead.
    void a_database_held_elsewhere_at_start() {
        // Creates the report database so that the other connection opens an existing file.
        open_reporttool_db();
        touch("QuellixDB.db");
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open("reporttool.db", &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock on the second connection. Other connections can
        // still read, but the tool's write of the version record cannot go through.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ScriptedUser user;
        int told = 0;
        {
            qx::test::StreamCapture err(2);
            qx::test::start_app();
            // Exactly one standard error line reports the version record that was not written.
            told = err.count("The version record is not written");
        }
        sqlite3_close(other);
        QVERIFY(WINDOW && WINDOW->isVisible());
        QCOMPARE(told, 1);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    // A stored row named like the preferences switch is no preference: the program starts
    // and takes the stored preferences.
    void a_stored_switch_row_is_left_alone() {
        {
            auto db = open_reporttool_db();
            // A row named enable is stored in the settings group, next to a real preference.
            write_setting(*db, "enable", "settings", "1");
            write_setting(*db, "settings_y_grid", "settings", "50");
        }
        touch("QuellixDB.db");
        ScriptedUser user;
        qx::test::start_app();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(WINDOW);
        // The stored enable row does not turn on the settings switch, while the other stored value
        // is taken as it is.
        QVERIFY(!CURRENT.settings.enable);
        QCOMPARE(*CURRENT.settings.values.get("settings_y_grid"), QString("50"));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
