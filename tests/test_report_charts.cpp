/*
 * Exercises the report's charts through the running window on generated controller files: each
 * case copies the files made once in initTestCase into its own folder, starts the app, and drives
 * it by setting combo boxes, list rows and fields and by clicking buttons. ScriptedUser answers
 * the prompts and the colour dialog; each answer must be queued before the action that raises it,
 * and all_answered() proves none was left over. Results are read back from REPORT_SNAPSHOT, the
 * chart list, CURRENT and CHART_HANDLE. cleanup stops the app and leaves the folder after every
 * case, so no state carries from one case to the next.
 */
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "app/globals.h"
#include "app/progress.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "support/app_fixture.h"

using namespace qx;
using qx::test::ScriptedUser;

// The report's charts through the window: add, replace, restore, carry a legend change,
// discard and preview, on generated controller files.

namespace {

// These helpers look their widget up by object name on every call instead of keeping a pointer,
// because the app is started and stopped again for each case.
QComboBox* controllers() {
    return widget<QComboBox>("combo_controller_id");
}
QListWidget* chart_list() {
    return widget<QListWidget>("list_report_charts");
}
QLineEdit* name_field() {
    return widget<QLineEdit>("lineedit_chart_name");
}
// Clicks run their handlers at once, so any prompt the click raises has to be queued on the
// ScriptedUser before this is called.
void click(const char* button) {
    widget<QPushButton>(button)->click();
}

// An empty name is passed through to the add button as well, which is how the "Enter a chart
// name!" refusal is reached.
void add_as(const QString& name) {
    name_field()->setText(name);
    click("btn_add_chart_to_report");
}

// Rows are read top to bottom, so comparisons check order as well as names; a replaced chart must
// keep its row.
QStringList list_texts() {
    QStringList out;
    for (int i = 0; i < chart_list()->count(); ++i) {
        out << chart_list()->item(i)->text();
    }
    return out;
}

// Drags a zoom rectangle over the middle of the plot with the toolbar's Zoom.
void zoom_in() {
    // Zoom mode is switched on first so that the press, move and release below draw a zoom
    // rectangle.
    widget<QToolButton>("btn_chart_zoom")->click();
    const QRect area = CHART_HANDLE->axisRect()->rect();
    // The rectangle runs from a quarter to half of the axis area: for a 400 by 200 area it spans
    // (100, 50) to (200, 100) from the top-left corner.
    const QPoint from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
    const QPoint to = area.topLeft() + QPoint(area.width() / 2, area.height() / 2);
    QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, from);
    // The move is sent as a raw event with the left button held, so the chart sees a drag between
    // the press and the release.
    QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(CHART_HANDLE, &move);
    QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, to);
}

// Choosing the combined database asks at once which address to show, so the answer (1 with the
// address) is queued before the combo is changed.
void choose_combined(ScriptedUser& user, const QString& address) {
    user.expect_prompt("Select QuellixDB controller ID:", 1, address);
    controllers()->setCurrentText("QuellixDB");
}

bool is_svg(const ChartImage& image) {
    // A stored image counts as SVG when its bytes begin with an XML declaration.
    return image_bytes(image).startsWith("<?xml");
}

}  // namespace

class TestReportCharts : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;
    // Built from cases_, which is declared first and therefore constructed first; the generated
    // files are written here once for the whole run.
    const QString data_ = cases_.home() + "/data";

    // Each case gets a fresh folder holding copies, so a case may damage or delete its own files
    // without touching data_ or the other cases.
    void start() {
        const QString dir = cases_.enter();
        for (const QString& name : QDir(data_).entryList(QDir::Files)) {
            QFile::copy(data_ + "/" + name, dir + "/" + name);
        }
        qx::test::start_app();
    }

private slots:
    // Runs once before every case: a small demo set of four days at 300 s intervals with two
    // thermocouples keeps drawing fast.
    void initTestCase() {
        DemoOptions options;
        options.days = 4;
        options.interval_s = 300;
        options.thermocouples = 2;
        write_demo_data(data_, options);
        // Without channel names every controller labels its curves alike, so only the
        // colours a test sets make charts differ.
        for (const QString& name : QDir(data_).entryList({"*.db"}, QDir::Files)) {
            // Applied to the shared originals, so every case's copies lack channel names.
            DB(data_ + "/" + name).execute("DELETE FROM channel_names");
        }
    }

    // Qt Test calls this after each test function, including one that failed.
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void adding_replacing_and_restoring_charts_of_two_controllers() {
        ScriptedUser user;
        start();
        controllers()->setCurrentText("10.0.0.21");
        // An empty report proposes "Main chart" as the name of its first chart.
        QCOMPARE(name_field()->text(), QString("Main chart"));
        click("btn_add_chart_to_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(list_texts(), QStringList{"Main chart"});
        // After a successful add the name is cleared and no chart is selected, so discard and
        // preview have nothing to act on.
        QVERIFY(name_field()->text().isEmpty());
        QVERIFY(!chart_list()->currentItem());
        QVERIFY(!widget<QPushButton>("btn_discard_chart")->isEnabled());
        QVERIFY(!widget<QPushButton>("btn_preview_chart")->isEnabled());
        QCOMPARE(widget<QLabel>("label_chart_qty")->text(), QString("1 charts added."));
        // A copy taken now, used below to prove that a cancelled replace leaves the stored entry
        // untouched.
        const ChartEntry main = *REPORT_SNAPSHOT.charts.get("Main chart");
        QVERIFY(is_svg(main.chart_img));
        // Without a zoom the zoomed image is present as an optional but holds no image.
        QVERIFY(main.chart_img_zoom_rect && !*main.chart_img_zoom_rect);
        QCOMPARE(main.controller_id, QString("10.0.0.21"));
        QCOMPARE(main.notes.size(), std::size_t(3));
        QVERIFY(main.label_grid_size_txt.startsWith("Grid size:"));

        // The second controller, zoomed: both images; a report with a chart proposes no name.
        choose_combined(user, "10.0.0.31");
        QVERIFY(name_field()->text().isEmpty());
        zoom_in();
        // Captured before the add so that the restore below can be checked against the exact zoom
        // in force.
        const Zoom zoom = *zoom_of(CURRENT.chart.applied_zoom);
        add_as("Zoomed");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const ChartEntry zoomed = *REPORT_SNAPSHOT.charts.get("Zoomed");
        QVERIFY(zoomed.chart_img_zoom_rect && *zoomed.chart_img_zoom_rect &&
                is_svg(**zoomed.chart_img_zoom_rect));
        // A chart of the combined database stores its controller as the address in parentheses.
        QCOMPARE(zoomed.controller_id, QString("(10.0.0.31)"));
        QCOMPARE(zoomed.flag_multi_db, std::optional<bool>(true));

        // Replace: Cancel keeps the stored chart, OK replaces it in its place.
        user.expect_prompt("Replace chart \"Main chart\"?", 0);
        // The prompt is answered 0 (Cancel): the stored chart must equal the earlier copy and the
        // name stays, ready for the retry.
        add_as("Main chart");
        QVERIFY(*REPORT_SNAPSHOT.charts.get("Main chart") == main);
        QCOMPARE(name_field()->text(), QString("Main chart"));
        // This time it is answered 1 (OK); the list keeps its order, so the replacement takes the
        // old chart's row.
        user.expect_prompt("Replace chart \"Main chart\"?", 1);
        click("btn_add_chart_to_report");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(list_texts(), (QStringList{"Main chart", "Zoomed"}));
        QCOMPARE(REPORT_SNAPSHOT.charts.get("Main chart")->controller_id, QString("(10.0.0.31)"));

        // Restoring the zoomed chart of the combined database while another controller is
        // shown: no prompt, the stored range and zoom, not the controller's newest cycle.
        controllers()->setCurrentText("10.0.0.21");
        // Switching controller drops the zoom, so the zoom checked after the restore has to come
        // from the stored chart.
        QVERIFY(!zoom_of(CURRENT.chart.applied_zoom));
        // The prompt count is taken so the restore can be shown to ask nothing, even though
        // choosing the combined entry by hand asks for an address.
        const std::size_t prompts = user.prompts.size();
        chart_list()->setCurrentRow(1);
        QCOMPARE(user.prompts.size(), prompts);
        QCOMPARE(controllers()->currentText(), QString("(10.0.0.31)"));
        QCOMPARE(*CURRENT.chart.chart_dt_start, zoomed.chart_dt_start);
        QCOMPARE(*CURRENT.chart.chart_dt_end, zoomed.chart_dt_end);
        QCOMPARE(zoom_of(CURRENT.chart.applied_zoom), std::optional<Zoom>(zoom));
        // The chart's axis limits, not only the stored state, must match the restored zoom.
        QCOMPARE(CHART_HANDLE->get_limits(), zoom);
        QCOMPARE(CURRENT.chart.slave_channels, zoomed.slave_channels);
        QCOMPARE(name_field()->text(), QString("Zoomed"));
        QVERIFY(widget<QPushButton>("btn_discard_chart")->isEnabled());

        // A click on the current chart restores it again, undoing unsaved changes.
        widget<QListWidget>("list_select_tc")->item(1)->setSelected(true);
        QVERIFY(CURRENT.chart.thermocouples.contains("TC 2"));
        // setCurrentRow on the row that is already current would signal nothing, so the click
        // signal is emitted directly.
        chart_list()->currentItem()->setSelected(true);
        emit chart_list()->itemClicked(chart_list()->currentItem());
        QCOMPARE(CURRENT.chart.thermocouples, zoomed.thermocouples);

        // The generate page follows the report's charts.
        auto* pages = widget<QStackedWidget>("tab_widget");
        // Three steps forward reach the generate page, index 3.
        for (int i = 0; i < 3; ++i) {
            click("btn_fwd");
        }
        QCOMPARE(pages->currentIndex(), 3);
        QVERIFY(widget<QPushButton>("btn_generate_report")->isEnabled());
    }

    void a_legend_change_reaches_the_charts_that_show_the_curve() {
        ScriptedUser user;
        start();
        controllers()->setCurrentText("10.0.0.21");
        add_as("First");
        choose_combined(user, "10.0.0.31");
        // Curves, colours and labels all match the first chart, so adding this one carries nothing
        // to it.
        add_as("Second");  // the same curves in the same colours and labels: nothing carried
        // Changing the master to Ch 9 reports slave channels first; answered 1.
        user.expect_prompt("The following slave channels were identified", 1);
        widget<QComboBox>("combo_master_ch")->setCurrentText("Ch 9");
        add_as("Other master");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Copies from before the legend change, to compare with the charts afterwards.
        const ChartEntry other = *REPORT_SNAPSHOT.charts.get("Other master");
        const ChartEntry first = *REPORT_SNAPSHOT.charts.get("First");

        // Restores "Second" so that its legend is shown and can be edited.
        chart_list()->setCurrentRow(1);
        auto* legend = widget<QTableWidget>("table_legend");
        // Column 1 holds the curve label and column 0 the colour; a click on the colour cell opens
        // the colour dialog that expect_color answers.
        QCOMPARE(texter(legend->item(0, 1)), QString("Ch 1"));
        user.expect_color(QColor("#00aa55"));
        emit legend->itemClicked(legend->item(0, 0));
        // Re-adding under the same name asks to replace it first, then reports which other charts
        // took the new colour.
        user.expect_prompt("Replace chart \"Second\"?");
        user.expect_prompt(
            "As a result of your legend changes, the following chart(s) were also "
            "updated:\nFirst");
        // Each chart is drawn again: the bar shows once that takes a while.
        QStringList bar;
        // A zero delay makes the progress bar show at once, so the listener can catch its label;
        // delay and listener are restored afterwards so later cases see the usual behaviour.
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int) { bar << label; });
        click("btn_add_chart_to_report");
        set_progress_listener({});
        set_progress_delay_ms(500);
        QVERIFY(bar.contains("Carrying the legend to the report's charts"));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // Exactly one newline means a single chart name follows the message's first line.
        QCOMPARE(user.prompts.back().text.count('\n'), 1);  // First alone

        const ChartEntry& updated = *REPORT_SNAPSHOT.charts.get("First");
        QCOMPARE(updated.chart_custom_legend.get("Ch 1")->color, QString("#00aa55"));
        // The carried chart is drawn again with the new colour, so its image bytes change while
        // its range and controller stay.
        QVERIFY(image_bytes(updated.chart_img) != image_bytes(first.chart_img));
        QCOMPARE(updated.chart_dt_start, first.chart_dt_start);
        QCOMPARE(updated.controller_id, first.controller_id);
        // "Other master" uses another master channel and is left exactly as it was.
        QVERIFY(*REPORT_SNAPSHOT.charts.get("Other master") == other);
        QCOMPARE(list_texts(), (QStringList{"First", "Second", "Other master"}));
        // The workspace shows the last chart carried over; the name field is empty.
        QCOMPARE(controllers()->currentText(), QString("10.0.0.21"));
        QVERIFY(name_field()->text().isEmpty());
        // The flag is cleared once carrying is done.
        QVERIFY(!CURRENT.flag_new_legend_existing_chart);
    }

    // Only the charts stored again are named as updated; those that could not be, with why,
    // in the same message, and they stay as they were.
    void a_legend_change_names_the_charts_it_could_not_update() {
        ScriptedUser user;
        start();
        controllers()->setCurrentText("10.0.0.21");
        add_as("Gone");
        choose_combined(user, "10.0.0.31");
        add_as("Kept");
        choose_combined(user, "10.0.0.32");
        add_as("Empty");
        // The range of a chart whose readings have since left the file.
        ChartEntry emptied = *REPORT_SNAPSHOT.charts.get("Empty");
        // The stored range of "Empty" is moved to a day with no readings and written straight into
        // the snapshot, bypassing the window.
        emptied.chart_dt_start =
            double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
        emptied.chart_dt_end = emptied.chart_dt_start + 86400000.0;
        REPORT_SNAPSHOT.store_chart("Empty", emptied);
        const ChartEntry gone = *REPORT_SNAPSHOT.charts.get("Gone");
        // Removing the first controller's file makes "Gone" impossible to reopen.
        QVERIFY(QFile::remove("10.0.0.21-DB.db"));

        auto* legend = widget<QTableWidget>("table_legend");
        user.expect_color(QColor("#00aa55"));
        emit legend->itemClicked(legend->item(0, 0));
        // The system's error text after the final colon varies, so it is checked separately below
        // against the prompt actually shown.
        user.expect_prompt(
            "As a result of your legend changes, the following chart(s) were also "
            "updated:\nKept\n\nThe following chart(s) could not be updated and keep their "
            "former legend:\nGone: the controller 10.0.0.21 cannot be opened: ");
        // Adding a new chart after the colour change is what carries the legend to the stored
        // charts.
        add_as("Source");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const QString told = user.prompts.back().text;
        QVERIFY2(told.contains("no such file"), qPrintable(told));
        // Both failures share one message, and "Empty" is listed after "Gone", ending the text.
        QVERIFY2(told.endsWith("\nEmpty: its time range holds no readings"), qPrintable(told));

        QCOMPARE(REPORT_SNAPSHOT.charts.get("Kept")->chart_custom_legend.get("Ch 1")->color,
                 QString("#00aa55"));
        // Charts that could not be updated must equal their copies from before the change.
        QVERIFY(*REPORT_SNAPSHOT.charts.get("Gone") == gone);
        QVERIFY(*REPORT_SNAPSHOT.charts.get("Empty") == emptied);
        QCOMPARE(list_texts(), (QStringList{"Gone", "Kept", "Empty", "Source"}));
        QVERIFY(!chart_list()->currentItem());
        QVERIFY(name_field()->text().isEmpty());
        QVERIFY(!CURRENT.flag_new_legend_existing_chart);
    }

    // After a restore the heat-cycle list is the restored controller's and master channel's,
    // with the chart's own cycle chosen when its range is one.
    void the_cycle_list_follows_a_restored_chart() {
        ScriptedUser user;
        start();
        auto* cycles = widget<QComboBox>("combo_preset_cycle");
        // Collects every entry of the cycle combo, including the first one, so whole lists can be
        // compared.
        auto cycle_texts = [cycles] {
            QStringList texts;
            for (int i = 0; i < cycles->count(); ++i) {
                texts << cycles->itemText(i);
            }
            return texts;
        };
        controllers()->setCurrentText("10.0.0.21");
        const QStringList ch1_cycles = cycle_texts();
        // Index 1 holds the newest cycle; index 0 is what a range that is no cycle shows, as the
        // checks below expect.
        const QVariant newest = cycles->itemData(1);
        add_as("Cycle");
        // Moving the end back an hour makes a range that no longer matches any cycle.
        widget<QDateTimeEdit>("dt_end")->setDateTime(
            widget<QDateTimeEdit>("dt_end")->dateTime().addSecs(-3600));
        add_as("Own range");
        // Switching the master to Ch 9 shows the slave-channel prompt, answered 1, and loads
        // another cycle list.
        user.expect_prompt("The following slave channels were identified", 1);
        widget<QComboBox>("combo_master_ch")->setCurrentText("Ch 9");
        const QStringList ch9_cycles = cycle_texts();
        add_as("Ch 9");
        choose_combined(user, "10.0.0.31");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The three lists must differ, or the restores below could not tell them apart.
        QVERIFY(cycle_texts() != ch1_cycles && ch9_cycles != ch1_cycles);

        chart_list()->setCurrentRow(0);
        QCOMPARE(cycle_texts(), ch1_cycles);
        // "Cycle" was added over the newest cycle, so restoring it chooses that entry again.
        QCOMPARE(cycles->currentIndex(), 1);
        QCOMPARE(cycles->currentData(), newest);
        const ChartEntry cycle_chart = *REPORT_SNAPSHOT.charts.get("Cycle");
        QCOMPARE(*CURRENT.chart.chart_dt_start, cycle_chart.chart_dt_start);

        chart_list()->setCurrentRow(1);
        QCOMPARE(cycle_texts(), ch1_cycles);
        // "Own range" matches no cycle, so the combo rests on index 0.
        QCOMPARE(cycles->currentIndex(), 0);
        chart_list()->setCurrentRow(2);
        QCOMPARE(cycle_texts(), ch9_cycles);
        QCOMPARE(*CURRENT.chart.chart_dt_start, REPORT_SNAPSHOT.charts.get("Ch 9")->chart_dt_start);

        // Choosing a cycle now draws this controller over that cycle.
        user.expect_prompt("The following slave channels were identified", 0);
        cycles->setCurrentIndex(2);
        // The chart's start is taken from the "start_time" value stored in the chosen cycle's item
        // data.
        QCOMPARE(*CURRENT.chart.chart_dt_start,
                 cycles->itemData(2).toMap().value("start_time").toDouble());
        QCOMPARE(CURRENT.controller_id, std::optional<QString>("10.0.0.21"));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }

    void discard_preview_and_refusals() {
        ScriptedUser user;
        start();
        // Queued before the empty-name add that raises it.
        user.expect_prompt("Enter a chart name!");
        controllers()->setCurrentText("10.0.0.21");
        add_as("");
        // The refused add stores nothing.
        QVERIFY(REPORT_SNAPSHOT.charts.empty());
        add_as("Kept");
        add_as("Gone");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));

        chart_list()->setCurrentRow(1);
        // The preview is a prompt carrying the chart's image.
        user.expect_prompt("Chart Preview: \nGone");
        click("btn_preview_chart");
        QVERIFY(user.prompts.back().has_image);

        // Answer 0 keeps the chart; answer 1 deletes it and is followed by a confirmation.
        user.expect_prompt("Delete chart Gone?", 0);
        click("btn_discard_chart");
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 2);
        user.expect_prompt("Delete chart Gone?", 1);
        user.expect_prompt("Chart deleted.");
        click("btn_discard_chart");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(list_texts(), QStringList{"Kept"});
        QVERIFY(!widget<QPushButton>("btn_discard_chart")->isEnabled());
        QVERIFY(!widget<QPushButton>("btn_preview_chart")->isEnabled());
        QCOMPARE(widget<QLabel>("label_chart_qty")->text(), QString("1 charts added."));
        // After a delete the name field still holds the deleted chart's name.
        QCOMPARE(name_field()->text(), QString("Gone"));

        // A range without readings makes no chart.
        widget<QDateTimeEdit>("dt_start")
            ->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        widget<QDateTimeEdit>("dt_end")->setDateTime(
            QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
        // A range with no readings is refused with a prompt and adds no chart.
        user.expect_prompt("There are no readings in this time range");
        add_as("Empty");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
    }

    // A chart the stored report could not read back is refused when it is added, and the
    // report stays as it was: else the draft and the generated report could not be opened.
    // A note longer than a report's value is cut to it (the report prints only the first
    // few hundred characters of the notes); a serial number it cannot carry is refused.
    void a_chart_the_report_could_not_read_back_is_not_added_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("named");  // empty: added
        // SQLite's printf with a precision on %c repeats the character, giving a note of 20,001
        // n's.
        QTest::newRow("a note of 20,001 characters")
            << "UPDATE note SET label = printf('%.20001c', 'n')"
            << "";
        // The longest serial number a report takes is used (the chart was refused).
        QTest::newRow("a serial of 1,001 characters")
            << "UPDATE serial_num SET serial = printf('%.1001c', 's')"
            << "";
    }
    void a_chart_the_report_could_not_read_back_is_not_added() {
        QFETCH(QString, change);
        QFETCH(QString, named);
        ScriptedUser user;
        start();
        // The damage is applied to this case's copy before its controller is chosen.
        DB("10.0.0.21-DB.db").execute(change);
        choose_combined(user, "10.0.0.31");
        add_as("Kept");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The saved document is captured so that a refusal can be shown to leave the report byte
        // for byte unchanged.
        const QByteArray before = write_snapshot_document(REPORT_SNAPSHOT);
        if (!named.isEmpty()) {
            user.expect_prompt("The chart cannot be added to the report: the chart \"Refused\"." +
                               named);
        }
        controllers()->setCurrentText("10.0.0.21");
        add_as("Refused");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        if (named.isEmpty()) {
            QCOMPARE(list_texts(), (QStringList{"Kept", "Refused"}));
            const ChartEntry& added = *REPORT_SNAPSHOT.charts.get("Refused");
            if (change.contains("serial")) {
                // The serial is cut to NAME_LIMIT - 1 characters plus an ellipsis (U+2026),
                // NAME_LIMIT characters in all.
                QCOMPARE(added.serial, QString(NAME_LIMIT - 1, 's') + QChar(0x2026));
                return;
            }
            QVERIFY(!added.notes.empty());
            for (const auto& [number, text] : added.notes) {
                // Every note is cut the same way, to VALUE_LIMIT - 1 characters plus an ellipsis.
                QCOMPARE(text, QString(VALUE_LIMIT - 1, 'n') + QChar(0x2026));
            }
            return;
        }
        QCOMPARE(write_snapshot_document(REPORT_SNAPSHOT), before);
        QCOMPARE(list_texts(), QStringList{"Kept"});
    }

    // A restore that fails once the controller is switched leaves no cycle of the
    // controller shown before to draw from the restored one, nor the chart's name.
    void a_restore_that_fails_leaves_nothing_of_the_controller_before_data() {
        QTest::addColumn<QString>("address");  // of the combined file; none: 10.0.0.22
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::newRow("no named cycles") << ""
                                         << "10.0.0.22-DB.db"
                                         << "DROP TABLE heat_cycles";
        QTest::newRow("no channel names") << ""
                                          << "10.0.0.22-DB.db"
                                          << "DROP TABLE channel_names";
        QTest::newRow("combined file without serial numbers") << "10.0.0.31"
                                                              << "QuellixDB.db"
                                                              << "DROP TABLE serial_num";
    }
    void a_restore_that_fails_leaves_nothing_of_the_controller_before() {
        QFETCH(QString, address);
        QFETCH(QString, file);
        QFETCH(QString, damage);
        ScriptedUser user;
        start();
        // Choosing this controller raises a prompt about missing tables, which is answered 1 with
        // a serial number.
        if (address.isEmpty()) {
            user.expect_prompt("The database 10.0.0.22 does not have all the tables expected.", 1,
                               QString("SN-22"));
            controllers()->setCurrentText("10.0.0.22");
        } else {
            choose_combined(user, address);
        }
        add_as("Other");
        // Showing the other controller fills the cycle list with its cycles before the restore is
        // tried.
        controllers()->setCurrentText("10.0.0.21");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        auto* cycles = widget<QComboBox>("combo_preset_cycle");
        QStringList shown_before;
        // Index 0 is skipped so that only cycle entries are compared.
        for (int i = 1; i < cycles->count(); ++i) {
            shown_before << cycles->itemText(i);
        }
        QVERIFY(!shown_before.isEmpty());
        // The file is damaged after the chart was stored, so only the restore meets the damage.
        DB(file).execute(damage);

        // The failure text is checked afterwards, so the expectation is queued with empty text.
        user.expect_prompt("");
        chart_list()->setCurrentRow(0);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY2(user.prompts.back().text.contains("failed"), qPrintable(user.prompts.back().text));
        // None of the earlier controller's cycles may remain once the restore has failed.
        for (int i = 1; i < cycles->count(); ++i) {
            QVERIFY2(!shown_before.contains(cycles->itemText(i)), qPrintable(cycles->itemText(i)));
        }
        QVERIFY(name_field()->text().isEmpty());
        QVERIFY(!widget<QPushButton>("btn_discard_chart")->isEnabled());
        // The failed restore leaves the stored chart in the report.
        QCOMPARE(REPORT_SNAPSHOT.chart_count(), 1);
    }
};

QTEST_MAIN(TestReportCharts)
#include "test_report_charts.moc"
