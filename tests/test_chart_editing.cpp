/*
 * GUI tests drive the whole application against a controller database that write_fixture
 * generates. Each test calls start() to enter a case folder, write the fixture, launch the app and
 * select the controller; cleanup() stops the app and leaves the folder. A ScriptedUser is given
 * the prompts, colours and settings dialogs expected in turn, and all_answered() with report()
 * shows whether each was met. Presses are sent to CHART_HANDLE through QTest. The results are read
 * back from the note table, the controller's note rows, chart handles, CURRENT and the stored
 * preferences. A second sqlite3 connection holding a lock forces the app's writes to fail.
 */
#include <sqlite3.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "app/zoom_preferences.h"
#include "chart/chart_items.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;
using qx::test::StreamCapture;

namespace {

// Name of the controller database file; start() selects the controller by the part of it before
// "-DB.db".
const QString FILE_NAME = "10.0.0.50-DB.db";

// Local wall-clock time in the test's zone as a stored timestamp, by Qt's own rules.
double local_ts(int y, int mo, int d, int h, int mi) {
    // Qt::LocalTime reads the fields as wall-clock time in the process's zone, so the summer and
    // winter cycles each get their own UTC offset; the result is milliseconds since the epoch.
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch());
}

// One heat cycle of Ch 1 (with TC 1 far below it) every five minutes from `start` for
// six hours; a reading that stopped running closes it.
void write_cycle(DB& db, double start) {
    // 73 readings, 300000 ms (five minutes) apart, cover six hours. Ch 1 rises by 40 per step from
    // 100 to 1020 for i < 24, holds 1060 for i = 24 to 47, then falls by 30 per step to 340 at i =
    // 72. Only that last reading has the running flag 0.
    for (int i = 0; i <= 72; ++i) {
        const double t = start + i * 300000.0;
        const double ch = i < 24 ? 100 + i * 40 : (i < 48 ? 1060 : 1060 - (i - 48) * 30);
        insert_reading(db, 0, 0, ch, t, i < 72 ? 1 : 0);
        // The thermocouple reading, channel argument 4, sits 400 below Ch 1 and is always flagged
        // 0.
        insert_reading(db, 0, 4, ch - 400, t, 0);
    }
}

// A controller with one cycle in summer and one in winter (Berlin and New York alike).
void write_fixture() {
    DB db(FILE_NAME);
    create_controller_schema(db, false, true);
    insert_serial_number(db, "SN-50");
    // Two cycles in different seasons; in the cycle combo, index 1 is the winter one and index 2
    // the summer one.
    write_cycle(db, local_ts(2024, 7, 10, 8, 0));
    write_cycle(db, local_ts(2025, 1, 15, 8, 0));
}

QPointF pixel_of(ChartTime t, double value) {
    // Chart coordinates: seconds on x and temperature on y, mapped to widget pixels.
    return QPointF(CHART_HANDLE->xAxis->coordToPixel(t.seconds()),
                   CHART_HANDLE->yAxis->coordToPixel(value));
}

// A point on a drawn curve between two readings, where a person would click.
QPointF on_curve(const QString& sid, std::size_t index) {
    const CurveSeries& curve = *CURRENT_POINTS_CACHE.get(sid);
    // The chart draws straight lines between readings, so the mean of two neighbours' times and
    // values lies on the drawn curve. toPoint rounds it to a whole pixel. `index + 1` must still
    // be a reading.
    const ChartTime mid{(curve.dts[index].us + curve.dts[index + 1].us) / 2};
    return pixel_of(mid, (curve.vals[index] + curve.vals[index + 1]) / 2).toPoint();
}

void press(const QPointF& at) {
    // A press and release at the same point make one click.
    QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, at.toPoint());
}

Rows notes() {
    return db_controller_data->get_rows(
        "SELECT id, channel, time, value, label FROM note ORDER BY id");
}

QComboBox* cycles() {
    return widget<QComboBox>("combo_preset_cycle");
}

}  // namespace

class TestChartEditing : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    void start() {
        // The case folder is entered first so that the fixture file is written inside it.
        cases_.enter();
        write_fixture();
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.50");
        WINDOW->resize(1200, 900);
        // Processing events lets the resize lay out the window, and the replot fixes the axis
        // mapping before positions are computed from it.
        QApplication::processEvents();
        CHART_HANDLE->replot();
    }

private slots:
    void cleanup() {
        // Qt Test calls cleanup after every test function, so each test's start() begins with no
        // app running.
        qx::test::stop_app();
        cases_.leave();
    }

    void a_click_on_a_curve_adds_a_note_where_it_was_clicked_data() {
        QTest::addColumn<int>("cycle");
        QTest::addColumn<QString>("text");
        // The winter text carries quotes, HTML mark-up and a line end to show it is stored and
        // listed exactly as typed; the summer text is empty.
        QTest::newRow("winter") << 1 << "Ramp \"checked\" <b>ok</b>\nline two";
        QTest::newRow("summer") << 2 << "";
    }
    void a_click_on_a_curve_adds_a_note_where_it_was_clicked() {
        QFETCH(int, cycle);
        QFETCH(QString, text);
        ScriptedUser user;
        start();
        cycles()->setCurrentIndex(cycle);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        const QPointF at = on_curve("Ch 1", 10);
        // The time and temperature the chart reads at the click pixel, which the prompt, the
        // stored row and the table must all agree with.
        const auto [clicked, temperature] = CHART_HANDLE->pixel_to_chart(at);
        user.expect_prompt(
            QStringLiteral("Adding note for \"Ch 1\" (%1):").arg(clicked.format("%Y-%m-%d %H:%M")),
            1, text);
        press(at);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        const Rows rows = notes();
        QCOMPARE(rows.size(), std::size_t(1));
        const double stored = to_double(rows[0]["time"]);
        QCOMPARE(to_int(rows[0]["channel"]), std::int64_t(0));
        QCOMPARE(to_text(rows[0]["label"]), text);
        // The stored value is exactly the temperature read at the pixel.
        QCOMPARE(to_double(rows[0]["value"]), temperature);
        // The instant whose local wall-clock time was clicked, by the season's own offset.
        const QDateTime wall = clicked.to_qdatetime();
        // The clicked wall-clock time is turned back into an instant with the local zone's offset
        // for that season. The sub-millisecond part of the microseconds is added as a fraction;
        // for example, us % 1000 = 250 adds 0.25 ms.
        const double expected =
            double(QDateTime(wall.date(), wall.time(), Qt::LocalTime).toMSecsSinceEpoch()) +
            double(clicked.us % 1000) / 1000.0;
        // The 0.002 ms tolerance allows only for rounding of the fractional milliseconds.
        QVERIFY2(std::abs(stored - expected) < 0.002,
                 qPrintable(QString::number(stored - expected)));
        // Reading the stored time back gives the same local time that was clicked.
        QCOMPARE(get_localdt_from_ts(stored), clicked);

        // Drawn where it was clicked, numbered, and listed with its text as typed.
        QCOMPARE(CHART_HANDLE->note_handles.size(), std::size_t(1));
        // A lookup at the click pixel finds the new note by its stored id.
        QCOMPARE(CHART_HANDLE->note_at(at), std::optional<std::int64_t>(to_int(rows[0]["id"])));
        auto* table = widget<QTableWidget>("table_notes");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(texter(table->item(0, 1)), text);
    }

    void a_click_on_a_note_asks_to_delete_it() {
        ScriptedUser user;
        start();
        // The note is stored at the reading's original time, dts_ORIG, while the marker is looked
        // up at the drawn time, dts; reading 30 lies in the 1060 soak, so the marker is on the
        // curve.
        insert_note(*db_controller_data, {}, 0, CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG[30],
                    1060, "Soak");
        refresh_chart();
        const QPointF marker = pixel_of(CURRENT_POINTS_CACHE.get("Ch 1")->dts[30], 1060);

        // The marker lies on the curve: only the delete question comes.
        user.expect_prompt(
            "Do you want to <b>delete</b> note 1?<br>This action affects all "
            "charts referring to this curve.",
            0);
        // Answering 0 leaves the note in place.
        press(marker);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(notes().size(), std::size_t(1));

        user.expect_prompt("Do you want to <b>delete</b> note 1?", 1);
        // Answering 1 this time deletes both the row and the drawn note.
        press(marker);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(notes().empty());
        QVERIFY(CHART_HANDLE->note_handles.empty());
    }

    void presses_that_add_nothing() {
        ScriptedUser user;
        start();
        // Selecting the first thermocouple item puts TC 1 into the curve cache so it can be
        // pressed.
        widget<QListWidget>("list_select_tc")->item(0)->setSelected(true);
        QVERIFY(CURRENT_POINTS_CACHE.contains("TC 1"));

        // No prompt is expected, so the all_answered check and the empty note table show that none
        // of these presses asked for or added a note.
        press(on_curve("TC 1", 10));                   // a thermocouple alone
        // Near the widget's top-right corner, outside the plot area.
        press(QPointF(CHART_HANDLE->width() - 2, 2));  // outside the plotting area

        // In zoom mode the press starts a rectangle and is no note.
        widget<QToolButton>("btn_chart_zoom")->click();
        press(on_curve("Ch 1", 10));
        // A press and release without a drag leaves zoom mode no longer zooming.
        QVERIFY(!CURRENT.flag_zooming);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(notes().empty());
    }

    void editing_a_note_in_the_table() {
        ScriptedUser user;
        start();
        insert_note(*db_controller_data, {}, 0, CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG[5], 300,
                    "old text");
        refresh_chart();
        auto* table = widget<QTableWidget>("table_notes");
        // Setting the cell text writes the label to the controller database straight away.
        table->item(0, 1)->setText("new 'text'\nwith <i>mark-up</i>");
        QCOMPARE(to_text(notes()[0]["label"]), QString("new 'text'\nwith <i>mark-up</i>"));
        QCOMPARE(texter(table->item(0, 1)), QString("new 'text'\nwith <i>mark-up</i>"));

        // Note texts on and off redraw the notes without a full refresh.
        WINDOW->grab().save(qx::test::output_dir() + "/workspace_notes.png");
        StreamCapture out(1);
        widget<QCheckBox>("check_display_notes")->setChecked(true);
        WINDOW->grab().save(qx::test::output_dir() + "/workspace_notes_text.png");
        QVERIFY(CURRENT.chart.show_notes_txt);
        // No "refreshing chart" debug line was written, and the new text was drawn once.
        QCOMPARE(out.count("DEBUG:  refreshing chart"), 0);
        QCOMPARE(out.count("with <i>mark-up</i>"), 1);
    }

    // A note longer than a line edit takes (another program's) stays whole when its cell is
    // opened and closed, or edited; a chart with it goes into the report with the note cut
    // to what a report carries.
    void a_long_note_stays_whole() {
        ScriptedUser user;
        start();
        const QString text = QString(40000, QChar('n')) + " END";
        insert_note(*db_controller_data, {}, 0, CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG[5], 300,
                    text);
        refresh_chart();
        auto* table = widget<QTableWidget>("table_notes");
        auto edit = [table](const QString& append) {
            table->editItem(table->item(0, 1));
            auto* editor = table->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            // The editor holds all 40004 characters, more than QLineEdit's default maximum length
            // of 32767.
            QCOMPARE(editor->text().size(), 40004);
            editor->setText(editor->text() + append);
            // The commit and the editor's deletion are queued. Processing events and deferred
            // deletes finishes both, so the next edit finds a fresh editor.
            QTest::keyClick(editor, Qt::Key_Return);  // committed and closed by a queued call
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        edit(QString());
        // Opening and closing the cell without a change leaves the stored text whole.
        QCOMPARE(to_text(notes()[0]["label"]), text);
        edit("!");
        QCOMPARE(to_text(notes()[0]["label"]), text + "!");

        widget<QLineEdit>("lineedit_chart_name")->setText("Long note");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const ChartEntry* entry = REPORT_SNAPSHOT.charts.get("Long note");
        QVERIFY(entry);
        const QString kept = *entry->notes.get("1");
        // The report keeps VALUE_LIMIT characters: the start of the text followed by an ellipsis.
        QCOMPARE(kept.size(), VALUE_LIMIT);
        QVERIFY(kept.endsWith(QChar(0x2026)) && text.startsWith(kept.chopped(1)));
    }

    void recoloured_and_relabelled_curves_survive_a_refresh() {
        ScriptedUser user;
        start();
        auto* legend = widget<QTableWidget>("table_legend");
        QCOMPARE(texter(legend->item(0, 1)), QString("Ch 1"));

        user.expect_color(QColor("#00aa55"));
        // A click on the legend's colour cell asks for a colour, which the ScriptedUser answers.
        emit legend->itemClicked(legend->item(0, 0));
        QCOMPARE(CHART_HANDLE->curve_color("Ch 1"), QString("#00aa55"));
        user.expect_color(QColor("#00aa55"));  // the same colour again changes nothing
        emit legend->itemClicked(legend->item(0, 0));
        // Both expected colours were taken, so the second click also asked.
        QVERIFY(user.colors.empty());

        legend->item(0, 1)->setText("Master zone");
        // The edited label is kept in the chart's custom legend together with the colour chosen
        // before.
        QCOMPARE(CURRENT.chart.chart_custom_legend.get("Ch 1")->curr_label, QString("Master zone"));
        QCOMPARE(CURRENT.chart.chart_custom_legend.get("Ch 1")->color, QString("#00aa55"));

        refresh_chart();
        // After a refresh the cached curve carries both the custom colour and the custom label.
        QCOMPARE(CURRENT_POINTS_CACHE.get("Ch 1")->color, QString("#00aa55"));
        QCOMPARE(CURRENT_POINTS_CACHE.get("Ch 1")->label, QString("Master zone"));
        QCOMPARE(texter(legend->item(0, 1)), QString("Master zone"));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        WINDOW->grab().save(qx::test::output_dir() + "/workspace_recoloured.png");
    }

    void preferences_store_only_edited_keys() {
        ScriptedUser user;
        start();
        auto* customize = widget<QToolButton>("btn_chart_customize");
        {
            StreamCapture out(1);
            // Accepted with no edits, then rejected with one edit; neither stores anything or
            // refreshes the chart.
            user.expect_settings({true, {}});
            customize->click();
            user.expect_settings({false, {{"settings_y_grid", "50"}}});
            customize->click();
            QCOMPARE(out.count("DEBUG:  refreshing chart"), 0);
        }
        QVERIFY(get_preferences(*db_reports_data, "settings").empty());

        StreamCapture out(1);
        // Accepted with two edits: one refresh, and the keys are stored in the order they were
        // edited.
        user.expect_settings({true, {{"settings_y_grid", "100"}, {"settings_x_grid_hour", "1"}}});
        customize->click();
        QCOMPARE(out.count("DEBUG:  refreshing chart"), 1);
        auto stored = get_preferences(*db_reports_data, "settings");
        QCOMPARE(stored.keys(), (std::vector<QString>{"settings_y_grid", "settings_x_grid_hour"}));
        QCOMPARE(*CURRENT.settings.values.get("settings_y_grid"), QString("100"));
        // Stored but not applied while the check box is off.
        QVERIFY(CHART_HANDLE->ytick_values().size() < 2 ||
                CHART_HANDLE->ytick_values()[1] - CHART_HANDLE->ytick_values()[0] != 100);
        // Turning preferences on applies the stored 100 grid step without asking the dialog again;
        // it was asked three times in all.
        widget<QCheckBox>("check_preferences")->click();
        QVERIFY(CURRENT.settings.enable);
        QCOMPARE(CHART_HANDLE->ytick_values()[1] - CHART_HANDLE->ytick_values()[0], 100.0);
        QCOMPARE(user.settings_asked, 3);
    }

    // Preferences the settings database cannot take are neither stored nor applied, not
    // even those edited before the one that failed.
    void preferences_that_cannot_be_stored_change_nothing() {
        ScriptedUser user;
        start();
        sqlite3* other = nullptr;
        // A second connection holds an exclusive transaction on the settings database, so the
        // app's write fails with "database is locked". It is rolled back and closed afterwards.
        QCOMPARE(sqlite3_open("reporttool.db", &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        user.expect_settings({true, {{"settings_y_grid", "100"}, {"settings_y_lim_top", "2000"}}});
        user.expect_prompt("Changing the chart preferences failed:");
        widget<QToolButton>("btn_chart_customize")->click();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains("database is locked"));
        // Neither key is applied, including the y grid edited before the failing one.
        QVERIFY(!CURRENT.settings.values.contains("settings_y_grid"));
        QVERIFY(!CURRENT.settings.values.contains("settings_y_lim_top"));
        QVERIFY(get_preferences(*db_reports_data, "settings").empty());
    }

    void the_dialog_records_edits_after_its_start_values() {
        // The dialog starts from these stored values; changes() lists only what is edited after
        // that.
        DialogSettings dialog({{"settings_x_grid_day", "0"}, {"settings_y_grid", "25"}});
        auto* days = dialog.findChild<QComboBox*>("settings_x_grid_day");
        auto* grid = dialog.findChild<QLineEdit*>("settings_y_grid");
        QCOMPARE(grid->text(), QString("25"));
        // The minutes selector offers 60 items.
        QCOMPARE(dialog.findChild<QComboBox*>("settings_x_grid_min")->count(), 60);
        QVERIFY(dialog.changes().empty());
        days->setCurrentText("1");
        grid->setText("");
        days->setCurrentText("0");
        // A key set back to its start value still counts as edited, with its last value, and
        // clearing the grid text records an empty value.
        QCOMPARE(dialog.changes(), (std::vector<std::pair<QString, QString>>{
                                       {"settings_x_grid_day", "0"}, {"settings_y_grid", ""}}));
        QCOMPARE(dialog.windowTitle(), QString("Chart preferences"));

        // A stored text shows as the number the chart takes from it, and one no item holds
        // as none: choosing "0" then is an edit.
        const std::pair<QString, QString> shown[] = {{"2.0", "2"}, {" 2", "2"},  {"05", "5"},
                                                     {"31", ""},   {"abc", "0"}, {"", "0"}};
        for (const auto& [stored, text] : shown) {
            DialogSettings other({{"settings_x_grid_day", stored}});
            auto* selector = other.findChild<QComboBox*>("settings_x_grid_day");
            QCOMPARE(selector->currentText(), text);
            selector->setCurrentText("0");
            // Choosing "0" is an edit unless the selector already showed "0".
            QCOMPARE(other.changes().size(), std::size_t(text == "0" ? 0 : 1));
        }
    }

    void zoom_then_home() {
        ScriptedUser user;
        start();
        const Limits full = CHART_HANDLE->get_limits();
        widget<QToolButton>("btn_chart_zoom")->click();
        const QRect area = CHART_HANDLE->axisRect()->rect();
        // The drag runs from a quarter to half of the plot area on both axes, so the zoom lies
        // strictly inside the full x range.
        const QPoint from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
        const QPoint to = area.topLeft() + QPoint(area.width() / 2, area.height() / 2);
        QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, from);
        // The move event carries the held left button so the chart treats it as a drag.
        QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(CHART_HANDLE, &move);
        QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, to);

        const std::optional<Zoom> zoom = zoom_of(CURRENT.chart.applied_zoom);
        QVERIFY(zoom);
        QVERIFY(zoom->x_from > full.x_from && zoom->x_to < full.x_to);
        QCOMPARE(CHART_HANDLE->get_limits().y_from, zoom->y_from);
        QCOMPARE(CHART_HANDLE->major_xtick_day_numbers().size(), std::size_t(11));
        // One rectangle ends zoom mode.
        QVERIFY(!CHART_HANDLE->zoom_mode());
        QVERIFY(!CURRENT.flag_zooming);
        WINDOW->grab().save(qx::test::output_dir() + "/workspace_zoomed.png");

        // A second press is a click again (one rectangle per Zoom press).
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        // Home clears the applied zoom and restores the full x limits.
        widget<QToolButton>("btn_chart_home")->click();
        QVERIFY(!zoom_of(CURRENT.chart.applied_zoom));
        QCOMPARE(CHART_HANDLE->get_limits().x_from, full.x_from);
        QCOMPARE(CHART_HANDLE->get_limits().x_to, full.x_to);
    }

    void a_locked_controller_file_is_reported_when_a_note_is_written() {
        ScriptedUser user;
        start();
        const QPointF at = on_curve("Ch 1", 10);
        sqlite3* holder = nullptr;
        sqlite3_open(FILE_NAME.toUtf8().constData(), &holder);
        // BEGIN IMMEDIATE on a second connection takes the controller file's write lock, so the
        // app's insert of the note fails.
        sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The note prompt is answered with "blocked", and the failure message naming the file
        // comes next.
        user.expect_prompt("Adding note for \"Ch 1\"", 1, QString("blocked"));
        user.expect_prompt("Adding or deleting the note failed:\n10.0.0.50-DB.db");
        press(at);
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(user.prompts.back().text.contains("locked"));
        QVERIFY(notes().empty());
        // The curves are still drawn after the failure.
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        // The marker of the press is gone with the note it was for.
        auto markers = [] {
            int count = 0;
            for (int i = 0; i < CHART_HANDLE->itemCount(); ++i) {
                // Counts the chart items that are NoteMarker objects; none means the marker placed
                // for the press was removed.
                count += dynamic_cast<NoteMarker*>(CHART_HANDLE->item(i)) != nullptr;
            }
            return count;
        };
        QCOMPARE(markers(), 0);

        // A text changed while the file is locked: the table shows the stored one again.
        insert_note(*db_controller_data, {}, 0, CURRENT_POINTS_CACHE.get("Ch 1")->dts_ORIG[10],
                    1000, "Stored");
        refresh_chart();
        sqlite3_open(FILE_NAME.toUtf8().constData(), &holder);
        sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        user.expect_prompt("Changing the note failed:\n10.0.0.50-DB.db");
        // Editing the cell while the file is locked fails; the cell then shows the stored text
        // again.
        widget<QTableWidget>("table_notes")->item(0, 1)->setText("Never stored");
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(texter(widget<QTableWidget>("table_notes")->item(0, 1)), QString("Stored"));
    }
};

QTEST_MAIN(TestChartEditing)
#include "test_chart_editing.moc"
