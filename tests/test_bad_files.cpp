/*
 * Drives the report tool's window through damaged, odd and locked controller files, then checks
 * what it shows and what it tells the user. Most tests enter a fresh case folder, copy in the demo
 * files written once by initTestCase, and start the app. The cleanup slot then stops the app and
 * leaves the folder. The helpers in the anonymous namespace damage the bad copy in place and edit
 * rows through DB. They also take SHA-256 digests of the folder, so a test can prove that no file
 * changed across a choice. ScriptedUser answers and records every prompt, so each test can check
 * how many messages appeared and what they said.
 */
#include <sqlite3.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "app/curve_reading.h"
#include "app/globals.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/controller_db.h"
#include "store/local_time.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

// Damaged, odd and locked controller files, each chosen through the window: the user is
// told what went wrong, no file changes, and a good controller still works afterwards.

namespace {

// GOOD and BAD are controller ids as typed into the combo, and BAD_FILE is the file that goes with
// BAD. These paths are relative, so they resolve in whichever case folder is current.
const QString GOOD = "10.0.0.21";
const QString BAD = "10.0.0.40";
const QString BAD_FILE = BAD + "-DB.db";

QComboBox* controllers() {
    return widget<QComboBox>("combo_controller_id");
}

// Every file of the folder but the tool's own database, with a digest of its bytes.
QMap<QString, QByteArray> digests() {
    // Because QMap is ordered by name, two results compare equal only when the same files hold the
    // same bytes. The tool's own database and capture files are left out, since the app may write
    // them during a test.
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir().entryList(QDir::Files)) {
        if (name.startsWith("reporttool.db") || name.startsWith("capture-")) {
            continue;
        }
        QFile f(name);
        f.open(QFile::ReadOnly);
        // The whole file is read into memory before hashing, so a single digest covers every byte
        // of it.
        out[name] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return out;
}

// QVERIFY may appear here only because the helper returns void. On a failed open it records the
// failure and returns from this helper, and the caller goes on.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QFile::WriteOnly | QFile::Truncate));
    f.write(bytes);
}

// The row ids of `count` readings of Ch 1 inside the newest heat cycle.
QList<qint64> ch1_ids_in_newest_cycle(DB& db, int count) {
    // back() is taken as the newest cycle, so the channel must have at least one cycle.
    // initTestCase checks this for the demo file.
    const HeatCycle newest = get_cycles_for_channel(db, {}, "Ch 1").back();
    QList<qint64> ids;
    // Type 0 on channel 0 selects the Ch 1 readings. OFFSET 20 skips the first 20 readings of the
    // cycle, so the rows returned lie inside it rather than at its edge. BETWEEN includes both
    // ends, and at most count ids come back.
    for (const Record& r :
         db.get_rows("SELECT id FROM point WHERE type = 0 AND channel = 0 AND time BETWEEN ? AND ?"
                     " ORDER BY time LIMIT ? OFFSET 20",
                     {newest.start_time, newest.end_time, std::int64_t(count)})) {
        ids << to_int(r["id"]);
    }
    return ids;
}

// Only the column name is spliced into the SQL; the value and the id are bound. A std::monostate
// value writes NULL, and each id gets its own UPDATE.
void set_column(DB& db, const char* column, const QList<qint64>& ids, const Value& value) {
    for (qint64 id : ids) {
        db.execute(QStringLiteral("UPDATE point SET %1 = ? WHERE id = ?").arg(column),
                   {value, std::int64_t(id)});
    }
}

// Only the time varies: each call adds one running Ch 1 reading of 900.
void add_ch1_reading(DB& db, const Value& time) {
    db.execute(
        "INSERT INTO point (channel, type, value, time, is_running) VALUES (0, 0, 900, ?, 1)",
        {time});
}

// Damages the copy of a good controller file in the working folder.
void damage(const QString& how) {
    // Halving the size keeps the file's header but cuts away later pages. For example, 40000 bytes
    // become 20000, which the table below expects to be reported as malformed.
    if (how == "truncated") {
        QFile f(BAD_FILE);
        QVERIFY(f.resize(f.size() / 2));
        return;
    }
    if (how == "random bytes") {
        // The fixed seed 7 yields the same 64 KiB every run. These bytes replace the whole file,
        // header included.
        QByteArray junk(64 * 1024, '\0');
        QRandomGenerator random(7);
        for (char& c : junk) {
            c = char(random.bounded(256));
        }
        write_bytes(BAD_FILE, junk);
        return;
    }
    if (how == "zero bytes") {
        // SQLite opens a zero-length file as an empty database. That is why this case's expected
        // message names the missing point table rather than saying "not a database".
        write_bytes(BAD_FILE, {});
        return;
    }
    // The remaining cases open the file as a database and change it through SQL. Any other value
    // of how, such as "locked", changes nothing.
    DB db(BAD_FILE);
    if (how == "no point table") {
        db.execute("DROP TABLE point");
    } else if (how == "no heat_cycles table") {
        db.execute("DROP TABLE heat_cycles");
        // The prefix lets the test tell this file's notes from the good file's notes in the notes
        // table.
        db.execute("UPDATE note SET label = 'bad file ' || label");
    } else if (how == "a view that never ends") {
        // SQLite names ignore case, so the view takes the dropped table's place under the name
        // Serial_Num. Its recursion has no stopping condition, and the WHERE clause keeps every
        // row out, so reading it would never finish.
        db.execute("DROP TABLE serial_num");
        db.execute(
            "CREATE VIEW Serial_Num AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
            "i + 1 FROM n) SELECT i AS id, 'QX' AS serial FROM n WHERE i < 0");
    } else if (how == "a trigger named like a table") {  // triggers have names of their own
        // A trigger may share the name of the note table, which stays intact, so this case expects
        // no message and the good file's cycles.
        db.execute("CREATE TRIGGER note AFTER INSERT ON point BEGIN SELECT 1; END");
    } else if (how == "null and text values") {
        // The first reading becomes NULL and the second becomes text. The table below expects
        // exactly these two as gaps in Ch 1.
        const QList<qint64> ids = ch1_ids_in_newest_cycle(db, 2);
        set_column(db, "value", {ids[0]}, std::monostate{});
        set_column(db, "value", {ids[1]}, QString("n/a"));
    } else if (how == "all infinite values") {
        // The literal 9e999 overflows a double, so SQLite stores +Inf in every row of type 4 on
        // channel 0.
        db.execute("UPDATE point SET value = 9e999 WHERE type = 4 AND channel = 0");
    } else if (how == "null is_running") {
        // These three readings with a NULL flag are the ones the expected message counts as
        // skipped.
        set_column(db, "is_running", ch1_ids_in_newest_cycle(db, 3), std::monostate{});
    } else if (how == "duplicate times") {
        // Each Ch 1 reading whose id is a multiple of 7 is copied under a new id with the same
        // time. For example, the row with id 14 gets a twin, so each of those times appears twice.
        db.execute(
            "INSERT INTO point (channel, type, value, time, is_running)"
            " SELECT channel, type, value, time, is_running FROM point"
            " WHERE type = 0 AND channel = 0 AND id % 7 = 0");
    } else if (how == "far-future time") {
        add_ch1_reading(db, std::int64_t(249'011'366'400'000));  // year 9861
    } else if (how == "largest integer time") {
        // This is the largest value a signed 64-bit integer column can hold.
        add_ch1_reading(db, std::int64_t(9'223'372'036'854'775'807));
    } else if (how == "more notes than are shown") {
        const HeatCycle newest = get_cycles_for_channel(db, {}, "Ch 1").back();
        // i runs from 0 to 10000 inclusive, making 10001 notes one millisecond apart, starting a
        // minute into the newest cycle. That is one more than the 10000 the message says are
        // listed.
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
            " INSERT INTO note (channel, time, value, label) SELECT 0, ? + i, 500, 'n' FROM n",
            {newest.start_time + 60000});
    } else if (how == "a running flag flipping at every reading") {
        // i runs from 1 to 12002, one second apart, after the file's latest reading. The 6001 odd
        // i set the running flag to 1 and each following even i sets it to 0, so the flag flips at
        // every reading.
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12002)"
            " INSERT INTO point (channel, type, value, time, is_running)"
            " SELECT 0, 0, 500, (SELECT max(time) FROM point) + i * 1000, i % 2 FROM n");
    } else if (how == "1 MB note") {
        const HeatCycle newest = get_cycles_for_channel(db, {}, "Ch 1").back();
        // The label is 1024 * 1024 copies of 'n', placed a minute into the newest cycle so that it
        // falls within the chart.
        db.execute("INSERT INTO note (channel, time, value, label) VALUES (0, ?, 500, ?)",
                   {newest.start_time + 60000, QString(1024 * 1024, QChar('n'))});
    }
}

}  // namespace

// cases_ gives each test a folder of its own. data_ lies under its home and holds the demo files,
// which every test copies.
class TestBadFiles : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;
    // This initializer reads cases_, so cases_ must stay declared above it for the member to be
    // constructed first.
    const QString data_ = cases_.home() + "/data";
    // Each entry is "start-end" in milliseconds. initTestCase prepends them, so the newest cycle
    // comes first, which is the order compared against the cycle combo's items after index 0.
    QStringList good_cycles_;

    void start_with_files() {
        // Every demo file is copied into the newly entered folder before the app starts, so the
        // app's first look at the folder already finds them.
        const QString dir = cases_.enter();
        for (const QString& name : QDir(data_).entryList(QDir::Files)) {
            QFile::copy(data_ + "/" + name, dir + "/" + name);
        }
        qx::test::start_app();
    }

    // Selecting TC 1 as well redraws with a thermocouple (whose values some cases damage).
    void select_tc1() { widget<QListWidget>("list_select_tc")->item(0)->setSelected(true); }

    // What the window shows is whole: no controller at all, or the one chosen.
    void check_blank() {
        // Index 0 is the combo's entry for no controller.
        QCOMPARE(controllers()->currentIndex(), 0);
        QVERIFY(!db_controller_data);
        QVERIFY(CHART_HANDLE->curve_handles.empty());
        QVERIFY(CHART_HANDLE->note_handles.empty());
        QCOMPARE(widget<QTableWidget>("table_notes")->rowCount(), 0);
        QCOMPARE(widget<QTableWidget>("table_legend")->rowCount(), 0);
        QVERIFY(CURRENT_POINTS_CACHE.empty());
        QVERIFY(!widget<QPushButton>("btn_add_chart_to_report")->isEnabled());
        QVERIFY(!widget<QPushButton>("btn_export_csv")->isEnabled());
        QVERIFY(!CURRENT.serial);
    }

private slots:
    // The demo data is written once for the whole run; tests copy it and never change data_
    // itself.
    void initTestCase() {
        DemoOptions options;
        options.days = 3;
        options.interval_s = 300;
        options.thermocouples = 2;
        write_demo_data(data_, options);
        // The bad file starts as a byte copy of the good controller's file. A damage that leaves
        // the cycles alone should therefore show exactly the cycles recorded below.
        QFile::copy(data_ + "/" + GOOD + "-DB.db", data_ + "/" + BAD_FILE);
        DB db(data_ + "/" + BAD_FILE);
        for (const HeatCycle& c : get_cycles_for_channel(db, {}, "Ch 1")) {
            good_cycles_.prepend(QString::number(c.start_time) + "-" + QString::number(c.end_time));
        }
        QVERIFY(good_cycles_.size() >= 2);
    }

    // This slot runs after every test function. It stops the app first, then leaves the folder.
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    // A refresh that fails (the file locked by another program) leaves no chart drawn for
    // the range before on screen, to be added to the report or exported under the new one.
    void a_failed_refresh_leaves_no_chart_of_the_range_before() {
        ScriptedUser user;
        start_with_files();
        controllers()->setCurrentText(GOOD);
        auto* cycles = widget<QComboBox>("combo_preset_cycle");
        // The switch below picks index 1 or 2, whichever is not current, so a third item is needed
        // for there to be another cycle to choose.
        QVERIFY(cycles->count() > 2);
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        // A second SQLite connection holds an exclusive transaction, so the app's reads of the
        // good file fail while it lasts. Closing the connection with the transaction open rolls it
        // back and frees the file.
        sqlite3* holder = nullptr;
        sqlite3_open((GOOD + "-DB.db").toUtf8().constData(), &holder);
        sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        // The expected prompt is registered before the action that raises it.
        user.expect_prompt("Choosing the heat cycle failed");
        cycles->setCurrentIndex(cycles->currentIndex() == 1 ? 2 : 1);
        sqlite3_close(holder);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(CHART_HANDLE->curve_handles.empty());
        QVERIFY(CURRENT_POINTS_CACHE.empty());
        QCOMPARE(widget<QTableWidget>("table_legend")->rowCount(), 0);
        QVERIFY(!widget<QPushButton>("btn_add_chart_to_report")->isEnabled());
        QVERIFY(!widget<QPushButton>("btn_export_csv")->isEnabled());

        // Once the file is free again, the next refresh draws the chart of its range.
        select_tc1();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        QVERIFY(widget<QPushButton>("btn_add_chart_to_report")->isEnabled());
        // Every cached curve must begin at or after the new range's start, proving it was read for
        // the range chosen after the failure.
        const double start = *CURRENT.chart.chart_dt_start;
        for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
            QVERIFY(!curve.dts_ORIG.empty() && curve.dts_ORIG.front() >= start);
        }
    }

    // A channel named with a megabyte of text labels its curve with the longest name a
    // report takes, and the chart can be added, with the heat treatment check on too; so
    // can a chart of a controller whose serial number is as long.
    void a_channel_name_of_a_megabyte_is_cut() {
        ScriptedUser user;
        start_with_files();
        {
            DB db(GOOD + "-DB.db");
            // SQLite's printf with a precision on %c repeats the character, here 2000 times.
            db.execute("UPDATE serial_num SET serial = printf('%.2000c', 's')");
        }
        // Named at the end of the chart the controller shows first, then chosen anew.
        controllers()->setCurrentText(GOOD);
        const double end = *CURRENT.chart.chart_dt_end;
        // The name row goes in through the app's own open connection, timed at the chart's end.
        // The name is one million 'w' characters.
        db_controller_data->execute(
            "INSERT INTO channel_names VALUES (0, printf('%.1000000c', 'w'), ?)", {end});
        // Choosing index 0 first matters: setting the text already shown would not change the
        // index, so nothing would be read again.
        controllers()->setCurrentIndex(0);
        controllers()->setCurrentText(GOOD);
        QCOMPARE(*CURRENT.chart.chart_dt_end, end);
        const QString label = CURRENT_POINTS_CACHE.get("Ch 1")->label;
        // The label is cut to NAME_LIMIT characters, the last of which is the ellipsis U+2026.
        QCOMPARE(label.size(), NAME_LIMIT);
        QVERIFY(label.endsWith(QChar(0x2026)));
        QCOMPARE(CURRENT.serial->size(), NAME_LIMIT);
        widget<QCheckBox>("check_ht_check")->setChecked(true);
        widget<QLineEdit>("lineedit_chart_name")->setText("Long");
        // Clicking the button with the heat treatment check on must not raise a prompt;
        // all_answered below checks this, and the report must then hold one chart.
        widget<QPushButton>("btn_add_chart_to_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
    }

    void a_bad_file_is_told_and_changes_nothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");   // parts of the one message shown, "|"-separated
        QTest::addColumn<bool>("refused");      // the good controller stays chosen, whole
        QTest::addColumn<bool>("same_cycles");  // the heat cycles are those of the good file

        // Each part of a message is checked with contains, so the order of the parts is not
        // tested.
        QTest::newRow("truncated")
            << "truncated"
            << "Opening the controller failed|" + BAD_FILE + "|malformed" << true << false;
        QTest::newRow("random bytes")
            << "random bytes"
            << "Opening the controller failed|" + BAD_FILE + "|not a database" << true << false;
        QTest::newRow("zero bytes")
            << "zero bytes"
            << "Opening the controller failed|" + BAD_FILE + "|point" << true << false;
        QTest::newRow("no point table")
            << "no point table"
            << "Opening the controller failed|" + BAD_FILE + "|point" << true << false;
        QTest::newRow("no heat_cycles table")
            << "no heat_cycles table"
            << "Opening the controller failed|" + BAD_FILE + "|no such table: heat_cycles" << false
            << false;
        QTest::newRow("a view that never ends")
            << "a view that never ends"
            << "Opening the controller failed|" + BAD_FILE + "|\"Serial_Num\" is not a table"
            << true << false;
        // An empty message means the choice must raise no prompt at all.
        QTest::newRow("a trigger named like a table") << "a trigger named like a table"
                                                      << "" << false << true;
        QTest::newRow("null and text values") << "null and text values"
                                              << "" << false << true;
        QTest::newRow("all infinite values") << "all infinite values"
                                             << "" << false << true;
        QTest::newRow("null is_running")
            << "null is_running"
            << "3 readings of Ch 1 in " + BAD_FILE + " were skipped" << false << true;
        QTest::newRow("duplicate times") << "duplicate times"
                                         << "" << false << true;
        QTest::newRow("far-future time")
            << "far-future time"
            << "1 reading of Ch 1 in " + BAD_FILE + " was skipped" << false << true;
        QTest::newRow("largest integer time")
            << "largest integer time"
            << "1 reading of Ch 1 in " + BAD_FILE + " was skipped" << false << true;
        QTest::newRow("1 MB note") << "1 MB note"
                                   << "" << false << true;
        QTest::newRow("more notes than are shown")
            << "more notes than are shown"
            << "more than 10000 notes|the first 10000 are listed and drawn" << false << true;
        // same_cycles is false because the flipping readings add cycles; the test expects 5001
        // combo items, the blank entry plus the 5000 listed.
        QTest::newRow("a running flag flipping at every reading")
            << "a running flag flipping at every reading"
            << "holds 6003 heat cycles of Ch 1; the newest 5000 are listed" << false << false;
        // "locked" is handled by the test function itself, which holds an exclusive transaction on
        // the bad file; damage changes nothing for it.
        QTest::newRow("locked") << "locked"
                                << "Opening the controller failed|" + BAD_FILE + "|locked" << true
                                << false;
    }
    void a_bad_file_is_told_and_changes_nothing() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(bool, refused);
        QFETCH(bool, same_cycles);
        ScriptedUser user;
        start_with_files();
        damage(how);
        // holder stays null unless the case is locked, and sqlite3_close on a null pointer does
        // nothing.
        sqlite3* holder = nullptr;
        if (how == "locked") {
            sqlite3_open(BAD_FILE.toUtf8().constData(), &holder);
            sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        // The digests are taken after the damage and the lock, so only what the app writes
        // afterwards can make them differ.
        const auto before = digests();

        // From a good controller whose notes are listed (with no slave channels, so that
        // the switch itself draws nothing).
        controllers()->setCurrentText(GOOD);
        widget<QPushButton>("btn_clear_slave_ch")->click();
        auto* notes = widget<QTableWidget>("table_notes");
        QVERIFY(notes->rowCount() > 0);
        // The lambda snapshots what the window shows and what the app holds. The 'g' format with
        // 17 digits prints each double exactly enough to round-trip. It dereferences the chart
        // range, so a range must be set whenever it is called.
        const auto shown = [&] {
            QStringList texts{controllers()->currentText(),
                              db_controller_data ? db_controller_data->path() : "-",
                              CURRENT.controller_id.value_or("-"),
                              CURRENT.serial.value_or("-"),
                              CURRENT.chart.master_channel.value_or("-"),
                              QString::number(*CURRENT.chart.chart_dt_start, 'g', 17),
                              QString::number(*CURRENT.chart.chart_dt_end, 'g', 17),
                              widget<QComboBox>("combo_preset_cycle")->currentText(),
                              widget<QLineEdit>("lineedit_chart_name")->text(),
                              QString::number(notes->rowCount()),
                              QString::number(CHART_HANDLE->curve_handles.size()),
                              QString::number(CURRENT_POINTS_CACHE.size())};
            for (const char* name :
                 {"btn_add_chart_to_report", "btn_export_csv", "btn_serial_number_edit"}) {
                texts << QString::number(widget<QWidget>(name)->isEnabled());
            }
            return texts;
        };
        const QStringList good_shown = shown();
        // Prompts raised while choosing GOOD are dropped, so the count below covers only the
        // choice of BAD and what follows.
        user.prompts.clear();
        controllers()->setCurrentText(BAD);
        if (refused) {
            // A refused file must leave every item of the snapshot exactly as it was before the
            // choice.
            QCOMPARE(shown(), good_shown);
        }
        // None of the good file's notes stays listed, to be edited by its id in the file
        // now chosen.
        for (int row = 0; how == "no heat_cycles table" && row < notes->rowCount(); ++row) {
            QVERIFY2(texter(notes->item(row, 1)).startsWith("bad file "),
                     qPrintable(texter(notes->item(row, 1))));
        }
        // For the locked case, this refresh still runs under the lock; the lock is released only
        // afterwards.
        select_tc1();
        sqlite3_close(holder);

        // One message, naming what failed, the file and the reason; or none at all.
        QCOMPARE(user.prompts.size(), std::size_t(message.isEmpty() ? 0 : 1));
        for (const QString& part : message.split('|', Qt::SkipEmptyParts)) {
            QVERIFY2(user.prompts.front().text.contains(part),
                     qPrintable(user.prompts.front().text));
        }
        QCOMPARE(*CURRENT.controller_id, refused ? GOOD : BAD);
        if (same_cycles) {
            QStringList found;
            auto* cycles = widget<QComboBox>("combo_preset_cycle");
            // Item 0 is skipped, and each item's data map carries the cycle's start and end times.
            for (int i = 1; i < cycles->count(); ++i) {
                const QVariantMap c = cycles->itemData(i).toMap();
                found << QString::number(c["start_time"].toDouble()) + "-" +
                             QString::number(c["end_time"].toDouble());
            }
            QCOMPARE(found, good_cycles_);
            QVERIFY(!CHART_HANDLE->curve_handles.empty());
            // A damaged value is a gap, never a reading of 0; other curves keep their range.
            for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
                for (double v : curve.vals) {
                    // Each value must be either a NaN gap or a finite, nonzero number.
                    QVERIFY(std::isnan(v) || (v != 0.0 && std::isfinite(v)));
                }
            }
            const auto ch1 = *CURRENT_POINTS_CACHE.get("Ch 1");
            const auto gaps = std::count_if(ch1.vals.begin(), ch1.vals.end(),
                                            [](double v) { return std::isnan(v); });
            // Exactly the two readings damaged by "null and text values" become gaps; every other
            // case has none.
            QCOMPARE(int(gaps), how == "null and text values" ? 2 : 0);
            const Limits limits = CHART_HANDLE->get_limits();
            QVERIFY(std::isfinite(limits.y_from) && std::isfinite(limits.y_to));
            // Bounding the limits shows that no infinite or huge value stretched the axes.
            QVERIFY(limits.y_to - limits.y_from < 5000);
            QVERIFY(limits.x_to - limits.x_from < 10);  // days: no far-future reading drawn
        }
        if (how == "more notes than are shown") {
            // Told once, although the second thermocouple's refresh cut them off again.
            QCOMPARE(widget<QTableWidget>("table_notes")->rowCount(), 10000);
            int texts = 0;
            for (const auto& [id, note] : CHART_HANDLE->note_handles) {
                texts += note.text ? 1 : 0;
            }
            // Only NOTE_TEXTS_MAX notes carry a text, yet more handles than that are drawn.
            QCOMPARE(texts, NOTE_TEXTS_MAX);
            QVERIFY(CHART_HANDLE->note_handles.size() > std::size_t(NOTE_TEXTS_MAX));
        }
        if (how == "a running flag flipping at every reading") {
            QCOMPARE(widget<QComboBox>("combo_preset_cycle")->count(), 5001);
        }
        if (how == "1 MB note") {
            widget<QCheckBox>("check_display_notes")->setChecked(true);  // texts on the chart
            auto* notes = widget<QTableWidget>("table_notes");
            bool whole = false;
            for (int row = 0; row < notes->rowCount(); ++row) {
                const QTableWidgetItem* cell = notes->item(row, 1);
                // whole becomes true if any cell holds all 1024 * 1024 characters.
                whole = whole || texter(cell).size() == 1024 * 1024;
                // The cell keeps the whole note but shows a bounded part of it.
                auto* delegate = qobject_cast<QStyledItemDelegate*>(notes->itemDelegate());
                QVERIFY(delegate);
                // Whatever a cell holds, the delegate shows at most 1000 characters of it.
                QVERIFY(delegate->displayText(cell->data(Qt::DisplayRole), QLocale()).size() <=
                        1000);
            }
            QVERIFY(whole);
        }
        // The folder's files must be byte for byte as they were before the choice.
        QCOMPARE(digests(), before);

        // The window still serves a good controller, with no further message.
        user.prompts.clear();
        // Choosing the good controller again must raise no prompt and load its file with a chart.
        controllers()->setCurrentText(GOOD);
        QVERIFY2(user.prompts.empty(), qPrintable(user.report()));
        QCOMPARE(db_controller_data->path(), GOOD + "-DB.db");
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        QVERIFY(widget<QPushButton>("btn_add_chart_to_report")->isEnabled());
    }

    // A cancelled choice of the combined database used to leave the previous controller's
    // chart on screen while its notes were deleted from the combined file.
    void cancelling_the_combined_database_leaves_no_controller() {
        ScriptedUser user;
        start_with_files();
        controllers()->setCurrentText(GOOD);
        QVERIFY(!CHART_HANDLE->note_handles.empty());
        // The note's time and value come from the map in the cell's UserRole. The x position uses
        // the local datetime of that time in seconds, matching how the axis places notes.
        const QVariantMap note1 =
            widget<QTableWidget>("table_notes")->item(0, 1)->data(Qt::UserRole).toMap();
        const QPointF at(CHART_HANDLE->xAxis->coordToPixel(
                             get_localdt_from_ts(note1["time"].toDouble()).seconds()),
                         CHART_HANDLE->yAxis->coordToPixel(note1["value"].toDouble()));
        const auto before = digests();

        // The prompt is answered with 0 and no text, which this test treats as cancelling the
        // choice.
        user.expect_prompt("Select QuellixDB controller ID:", 0);
        controllers()->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        check_blank();
        // The controller id is an empty string, not an unset value.
        QCOMPARE(*CURRENT.controller_id, QString());

        // Where note 1 was drawn there is nothing to delete; a refresh draws nothing.
        QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, at.toPoint());
        QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, at.toPoint());
        // Selecting slave channel 3 triggers a refresh, which must draw no curve and raise no
        // prompt.
        widget<QListWidget>("list_select_slave_ch")->item(3)->setSelected(true);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(CHART_HANDLE->curve_handles.empty());
        QCOMPARE(digests(), before);
    }

    // A file that cannot be opened, chosen after a controller of the combined file, leaves
    // that controller chosen whole, and the message names what is wrong with the file.
    void a_failed_choice_keeps_the_combined_controller() {
        ScriptedUser user;
        start_with_files();
        // QFile::copy does not overwrite an existing file, so any old file is removed first.
        // Cutting the copy to 3000 bytes leaves only the start of a good file.
        for (const QString& name : {QString("Furnace-DB.db"), BAD_FILE}) {
            QFile::remove(name);
            QVERIFY(QFile::copy(GOOD + "-DB.db", name));
            QVERIFY(QFile::resize(name, 3000));
        }
        // This is called once both files exist, since the loop below chooses them by name in the
        // combo.
        add_new_controller_files();
        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.31"));
        controllers()->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(controllers()->currentText(), QString("(10.0.0.31)"));
        const std::optional<QString> serial = CURRENT.serial;
        const std::size_t curves = CHART_HANDLE->curve_handles.size();
        QVERIFY(curves > 0);
        // Each unreadable file must raise exactly one prompt that says "malformed" and must leave
        // the combined controller's state untouched.
        for (const QString& name : {QString("Furnace"), BAD}) {
            user.prompts.clear();
            controllers()->setCurrentText(name);
            QCOMPARE(user.prompts.size(), std::size_t(1));
            QVERIFY2(user.prompts.front().text.contains("malformed"),
                     qPrintable(user.prompts.front().text));
            QCOMPARE(controllers()->currentText(), QString("(10.0.0.31)"));
            QCOMPARE(*CURRENT.controller_id, QString("(10.0.0.31)"));
            QVERIFY(CURRENT.flag_multi_db);
            QCOMPARE(CURRENT.serial, serial);
            QCOMPARE(CHART_HANDLE->curve_handles.size(), curves);
        }
        // The chart is that controller's still: a refresh draws it without a message.
        user.prompts.clear();
        // Adding TC 1 must add curves to that controller's chart without raising a prompt.
        select_tc1();
        QVERIFY2(user.prompts.empty(), qPrintable(user.report()));
        QVERIFY(CHART_HANDLE->curve_handles.size() > curves);
    }

    // A controller of the combined file without a serial number there is asked for one,
    // as a controller file without one is, rather than reported as "Serial No. -".
    void a_combined_controller_without_a_serial_asks_for_one() {
        ScriptedUser user;
        start_with_files();
        {
            DB combined("QuellixDB.db");
            // The ip column holds the address as an integer from ip_to_decimal.
            combined.execute("DELETE FROM serial_num WHERE ip = ?",
                             {std::int64_t(ip_to_decimal("10.0.0.31"))});
        }
        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.31"));
        // The second prompt is answered with the serial number typed by the user.
        user.expect_prompt("QuellixDB.db holds no serial number for the controller (10.0.0.31).", 1,
                           QString("SN-TYPED"));
        controllers()->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(CURRENT.serial, std::optional<QString>("SN-TYPED"));
        QVERIFY(widget<QToolButton>("btn_serial_number_edit")->isEnabled());
        // Chosen again, the typed one is taken without asking.
        controllers()->setCurrentIndex(0);
        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.31"));
        controllers()->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(CURRENT.serial, std::optional<QString>("SN-TYPED"));
    }

    void odd_combined_addresses_are_not_offered() {
        ScriptedUser user;
        start_with_files();
        {
            DB combined("QuellixDB.db");
            // The five ip values are -1, 2^32 (one past the largest IPv4 integer), NULL, text and
            // a real number. None of them may be offered as an address.
            for (const Value& ip : {Value(std::int64_t(-1)), Value(std::int64_t(4294967296)),
                                    Value(), Value(QString("10.0.0.99")), Value(2.5)}) {
                combined.execute(
                    "INSERT INTO point (channel, type, value, time, is_running, ip)"
                    " VALUES (0, 0, 900, 1730000000000, 0, ?)",
                    {ip});
            }
        }
        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.32"));
        controllers()->setCurrentText("QuellixDB");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The offered items are sorted before comparing, so the order in which they were offered
        // does not matter.
        QStringList offered = user.prompts.front().input_combo_items;
        offered.sort();
        QCOMPARE(offered, (QStringList{"10.0.0.31", "10.0.0.32"}));
        QCOMPARE(controllers()->currentText(), QString("(10.0.0.32)"));
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
    }

    // A cycle that ends in the repeated autumn hour (02:30 the second time, in Berlin) is
    // charted to its last reading, not an hour short.
    void a_cycle_ending_in_the_repeated_hour_is_charted_whole() {
        // The fixture's times only fall in the repeated hour in this zone, so any other TZ skips
        // the test.
        if (qgetenv("TZ") != "Europe/Berlin") {
            QSKIP("the fixture's times are Berlin's change of daylight saving time");
        }
        cases_.enter();
        const double start = 1761422400000;            // 2025-10-25 20:00 UTC
        // 5.5 hours is 5.5 * 3600 * 1000 = 19,800,000 ms after start.
        const double end = start + 5.5 * 3600 * 1000;  // 01:30 UTC, 02:30 CET
        {
            DB db("10.0.0.60-DB.db");
            create_controller_schema(db, false, true);
            insert_serial_number(db, "SN-60");
            // Readings come every 300000 ms, five minutes, from start to end inclusive: 66 steps,
            // so 67 readings. Only the last one is not running, which ends the cycle exactly at
            // end.
            for (double t = start; t <= end; t += 300000) {
                insert_reading(db, 0, 0, 1000, t, t < end ? 1 : 0);
            }
        }
        ScriptedUser user;
        qx::test::start_app();
        controllers()->setCurrentText("10.0.0.60");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // This confirms that end is displayed as the second 02:30 before the chart's range is
        // compared.
        QCOMPARE(get_localdt_from_ts(end).format("%H:%M"), QString("02:30"));
        QCOMPARE(*CURRENT.chart.chart_dt_start, start);
        QCOMPARE(*CURRENT.chart.chart_dt_end, end);
        QCOMPARE(CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG.back(), end);
        QCOMPARE(widget<QDateTimeEdit>("dt_end")->dateTime().toString("HH:mm"), QString("02:30"));
    }

    void a_missing_controller_file_is_never_created() {
        ScriptedUser user;
        start_with_files();
        QFile::remove(BAD_FILE);
        controllers()->setCurrentText(BAD);
        QCOMPARE(user.prompts.size(), std::size_t(1));
        // The one prompt must say the file does not exist. The next check then shows that choosing
        // it did not create it.
        QVERIFY(user.prompts.front().text.contains("no such file"));
        QVERIFY(!QFile::exists(BAD_FILE));
        // After the failure, no controller is chosen and the window is blank.
        check_blank();
    }
};

QTEST_MAIN(TestBadFiles)
#include "test_bad_files.moc"
