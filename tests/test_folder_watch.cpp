/*
 * Checks that the controller list follows the files in the working folder while the tool runs.
 * init enters a fresh case folder for each slot. The slot writes controller files, starts the
 * application, then adds, renames, removes or overwrites files, and QTRY_ macros wait for the list
 * to catch up. The checks cover the combo's entries and their order, the chosen controller and its
 * chart staying as they were, and the prompts the user gets when the chosen file is replaced or
 * removed.
 */
#include <sqlite3.h>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QtTest>
#include <cstdio>

#include "app/globals.h"
#include "app/widgets.h"
#include "demo_data.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

namespace {

// Creates an empty file, or empties an existing one; the file closes when f goes out of scope.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QFile::WriteOnly));
}

// Returns all item texts in order, the leading empty entry included.
QStringList combo_entries() {
    QStringList out;
    auto* combo = widget<QComboBox>("combo_controller_id");
    for (int i = 0; i < combo->count(); ++i) {
        out << combo->itemText(i);
    }
    return out;
}

}  // namespace

class TestFolderWatch : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    // Runs before every slot, so each slot starts in an empty folder of its own.
    void init() { cases_.enter(); }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    // Files copied in while the tool runs are listed (the combined one first); other files
    // are not, nothing is listed twice, and the current entry stays current.
    void files_copied_into_the_folder_appear() {
        DemoOptions options;
        options.days = 1;
        options.interval_s = 600;
        // One controller file holding one day of readings, one every 600 seconds.
        write_controller_file("10.0.0.5-DB.db", "10.0.0.5", true, options);
        ScriptedUser user;
        qx::test::start_app();
        auto* combo = widget<QComboBox>("combo_controller_id");
        // Index 1 is the one controller; index 0 is the empty entry.
        combo->setCurrentIndex(1);
        const QString chosen = combo->currentText();
        QCOMPARE(chosen, QString("10.0.0.5"));
        // Gives the chart a state of its own, to compare after the folder changes.
        widget<QPushButton>("btn_all_tc")->click();
        const ChartParams chart = CURRENT.chart;
        QVERIFY(!chart.thermocouples.isEmpty());
        // Prompts shown so far, so later checks can prove that the folder changes asked nothing.
        const int prompts = static_cast<int>(user.prompts.size());

        touch("10.0.0.8-DB.db");
        touch("notes.txt");
        touch("QuellixDB.db");
        // notes.txt is never listed. The combined file is placed right after the empty entry,
        // while other controller files keep their places and new ones are appended, as the later
        // additions show.
        QTRY_COMPARE(combo_entries(), (QStringList{"", "QuellixDB", "10.0.0.5", "10.0.0.8"}));
        touch("10.0.0.9-DB.db");
        // Five entries, and the new file is the last one.
        QTRY_COMPARE(combo_entries().size(), 5);
        QCOMPARE(combo_entries().last(), QString("10.0.0.9"));
        QCOMPARE(combo->currentText(), chosen);
        QCOMPARE(*CURRENT.controller_id, chosen);
        // The chart the user made stays as it was: the controller was not chosen anew.
        QCOMPARE(CURRENT.chart.thermocouples, chart.thermocouples);
        QCOMPARE(CURRENT.chart.chart_dt_start, chart.chart_dt_start);
        QCOMPARE(static_cast<int>(user.prompts.size()), prompts);

        // Files that leave the folder leave the list; the chosen entry and chart stay.
        QVERIFY(QFile::rename("10.0.0.8-DB.db", "10.0.0.7-DB.db"));
        QVERIFY(QFile::remove("QuellixDB.db"));
        // The renamed file is listed under its new name at the end, and both the old name and the
        // combined file are gone.
        QTRY_COMPARE(combo_entries(), (QStringList{"", "10.0.0.5", "10.0.0.9", "10.0.0.7"}));
        QCOMPARE(combo->currentText(), chosen);
        QCOMPARE(CURRENT.chart.thermocouples, chart.thermocouples);
        QCOMPARE(static_cast<int>(user.prompts.size()), prompts);
    }

    // With the combined file gone, the entries of its controllers go too.
    void the_combined_files_controllers_leave_with_it() {
        DemoOptions options;
        options.days = 1;
        options.interval_s = 600;
        write_demo_data(".", options);
        ScriptedUser user;
        qx::test::start_app();
        auto* combo = widget<QComboBox>("combo_controller_id");
        // Choosing the combined file asks which of its controllers to show; the prompt is answered
        // with index 1.
        user.expect_prompt("Select QuellixDB controller ID:", 1, "10.0.0.31");
        combo->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // A controller taken from the combined file gets its own entry, in parentheses.
        QVERIFY(combo_entries().contains("(10.0.0.31)"));
        // A controller of another file is chosen before the combined file goes, so the current
        // entry is not the one removed.
        combo->setCurrentText("10.0.0.21");
        QVERIFY(QFile::remove("QuellixDB.db"));
        QTRY_VERIFY(!combo_entries().contains("QuellixDB"));
        QVERIFY(!combo_entries().contains("(10.0.0.31)"));
        QCOMPARE(combo->currentText(), QString("10.0.0.21"));
        // unexpected holds prompts that nobody scripted; an empty list means the removal asked
        // nothing.
        QVERIFY2(user.unexpected.isEmpty(), qPrintable(user.report()));
    }

    // The chosen controller's file replaced by another renamed over it is read again, and
    // the user told; a file removed leaves no controller chosen. The connection kept
    // reading the file that was gone.
    void a_chosen_file_replaced_or_removed() {
        DemoOptions options;
        options.days = 1;
        options.interval_s = 600;
        write_controller_file("10.0.0.5-DB.db", "10.0.0.5", true, options);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentIndex(1);
        // Highest "Ch 1" reading, or 0.0 when the cache has no such curve, so a value above 600
        // shows the readings were loaded.
        auto highest = [] {
            const auto* ch1 = CURRENT_POINTS_CACHE.get("Ch 1");
            return ch1 ? *std::max_element(ch1->vals.begin(), ch1->vals.end()) : 0.0;
        };
        const double before = highest();
        QVERIFY(before > 600);

        // The copy is changed through SQLite while it still has another name: every type 0 reading
        // is lowered by 500.
        QVERIFY(QFile::copy("10.0.0.5-DB.db", "replacement.tmp"));
        sqlite3* copy = nullptr;
        QCOMPARE(sqlite3_open("replacement.tmp", &copy), SQLITE_OK);
        QCOMPARE(sqlite3_exec(copy, "UPDATE point SET value = value - 500 WHERE type = 0", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(copy);
        user.expect_prompt(
            "The file of controller 10.0.0.5 was replaced in the folder; it is read again.");
        // std::rename puts the copy over the chosen file in one step, as a new file under the same
        // name. The prompt is scripted beforehand because the watcher raises it.
        QCOMPARE(std::rename("replacement.tmp", "10.0.0.5-DB.db"), 0);
        QTRY_VERIFY(user.all_answered());
        // The highest reading dropped by exactly 500, so the readings shown now come from the new
        // file.
        QCOMPARE(highest(), before - 500);
        QCOMPARE(*CURRENT.controller_id, QString("10.0.0.5"));

        user.expect_prompt("The file of controller 10.0.0.5 was removed from the folder.");
        QVERIFY(QFile::remove("10.0.0.5-DB.db"));
        QTRY_VERIFY(user.all_answered());
        // With its file removed, the controller connection is cleared and the cached readings are
        // emptied.
        QVERIFY(!db_controller_data);
        QVERIFY(CURRENT_POINTS_CACHE.empty());
        // Only the empty entry is left.
        QTRY_COMPARE(combo_entries(), QStringList{""});
        QVERIFY2(user.unexpected.isEmpty(), qPrintable(user.report()));
    }

    // Another controller's file copied over the chosen one in place (the same file, new
    // content) is read again, under its own serial number; readings written into the file
    // as the controller logs them change nothing.
    void another_controllers_file_copied_over_in_place() {
        DemoOptions options;
        options.days = 1;
        options.interval_s = 600;
        write_controller_file("10.0.0.5-DB.db", "10.0.0.5", true, options);
        // other.db only supplies the content copied in below. Its serial number is changed to
        // QX-OTHER so that a re-read can be told apart.
        write_controller_file("other.db", "10.0.0.6", true, options);
        {
            sqlite3* other = nullptr;
            QCOMPARE(sqlite3_open("other.db", &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "UPDATE serial_num SET serial = 'QX-OTHER'", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(other);
        }
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.5");
        // The serial read from the chosen file, which must differ from the other file's.
        const QString serial = CURRENT.serial.value_or(QString());
        QVERIFY(!serial.isEmpty() && serial != "QX-OTHER");

        sqlite3* logging = nullptr;
        QCOMPARE(sqlite3_open("10.0.0.5-DB.db", &logging), SQLITE_OK);
        QCOMPARE(sqlite3_exec(logging, "UPDATE point SET value = value + 1 WHERE id = 1", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(logging);
        // 300 ms gives the folder watch time to react. An unchanged serial afterwards shows the
        // file was not re-read.
        QTest::qWait(300);
        QCOMPARE(CURRENT.serial.value_or(QString()), serial);

        user.expect_prompt(
            "The file of controller 10.0.0.5 was replaced in the folder; it is read again.");
        QFile from("other.db"), to("10.0.0.5-DB.db");
        // Opening with WriteOnly empties the chosen file, which then gets the other file's bytes:
        // the same file with new content.
        QVERIFY(from.open(QFile::ReadOnly) && to.open(QFile::WriteOnly));
        QCOMPARE(to.write(from.readAll()), from.size());
        to.close();
        QTRY_VERIFY(user.all_answered());
        // The serial now comes from the copied content.
        QCOMPARE(CURRENT.serial.value_or(QString()), QString("QX-OTHER"));
        QVERIFY2(user.unexpected.isEmpty(), qPrintable(user.report()));
    }
};

QTEST_MAIN(TestFolderWatch)
#include "test_folder_watch.moc"
