/*
 * Drives the workspace through the app's own widgets and state: choosing a controller or heat
 * cycle, the combined-database prompt, the manual serial number, how often the chart refreshes,
 * curve colours and styles, a damaged controller file, the grid-size label and the order of slave
 * names. Expected values are read straight from the controller's database through cycle_slaves, so
 * the app is checked against the data rather than against itself. initTestCase writes six days of
 * demo data once. Each slot then starts the app in a fresh case folder, and cleanup stops it.
 * Prompts are answered by a ScriptedUser in the order the test expects them.
 */
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <set>

#include "app/channel_selection.h"
#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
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

// Shorthands for the controller combo, the heat cycle combo and the slave channel list, found by
// object name.
QComboBox* controllers() {
    return widget<QComboBox>("combo_controller_id");
}
QComboBox* cycles() {
    return widget<QComboBox>("combo_preset_cycle");
}
QListWidget* slaves() {
    return widget<QListWidget>("list_select_slave_ch");
}

// Returns the selected items' texts in list order, not in selection order.
QStringList selected(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            out << list->item(i)->text();
        }
    }
    return out;
}

// Returns the ids in curve_handles' iteration order; the first test compares this order exactly.
QStringList drawn_curves() {
    QStringList out;
    for (const auto& [sid, handle] : CHART_HANDLE->curve_handles) {
        out << sid;
    }
    return out;
}

// The slave channels that cycle_params names for Ch 1's readings inside a range.
QStringList cycle_slaves(const QString& file, double start, double end) {
    // Channel 0 with type 0 selects Ch 1's readings (index 0 maps to "Ch 1", as the last test
    // shows), and BETWEEN includes both ends of the range.
    DB db(file);
    QStringList indexes;
    for (const Record& row :
         db.get_rows("SELECT c.slaves FROM point p JOIN cycle_params c ON c.point_id = p.id "
                     "WHERE p.channel = 0 AND p.type = 0 AND p.time BETWEEN ? AND ?",
                     {start, end})) {
        // Each row holds comma-separated indexes. Empty pieces are skipped, so "3,,5" gives "3"
        // and "5". Indexes from all rows are joined, and any duplicates are passed on as they are.
        indexes += to_text(row["slaves"]).split(',', Qt::SkipEmptyParts);
    }
    return slave_names_from_indexes(indexes);
}

}  // namespace

// Each slot runs its own app in a fresh case folder; cleanup stops it after every slot and row.
class TestWorkspace : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;
    // cases_ must stay declared before data_, since data_ is initialised from it.
    const QString data_ = cases_.home() + "/data";

    // `named` names a copy of the demo controller file 10.0.0.21 as well.
    void start_in_demo_folder(const QString& named = {}) {
        const QString dir = cases_.enter();
        for (const QString& name : QDir(data_).entryList(QDir::Files)) {
            QFile::copy(data_ + "/" + name, dir + "/" + name);
        }
        if (!named.isEmpty()) {
            QFile::copy(data_ + "/10.0.0.21-DB.db", dir + "/" + named);
        }
        qx::test::start_app();
    }

private slots:
    // Runs once: 6 days at 120 s gives 6 × 86400 / 120 = 4320 intervals of readings.
    void initTestCase() {
        DemoOptions options;
        options.days = 6;
        options.interval_s = 120;
        write_demo_data(data_, options);
    }

    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void choosing_a_controller_draws_the_newest_cycle_with_its_slaves() {
        ScriptedUser user;
        start_in_demo_folder();
        // No controller is chosen at start, in either the combo or CURRENT.
        QCOMPARE(controllers()->currentText(), QString(""));
        QCOMPARE(*CURRENT.controller_id, QString(""));

        controllers()->setCurrentText("10.0.0.21");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(*CURRENT.controller_id, QString("10.0.0.21"));
        QVERIFY(CURRENT.serial && !CURRENT.serial->isEmpty());
        // When the file has its own serial number, the edit button stays disabled and its tooltip
        // shows that number.
        QVERIFY(!widget<QToolButton>("btn_serial_number_edit")->isEnabled());
        QVERIFY(
            widget<QToolButton>("btn_serial_number_edit")->toolTip().startsWith("Serial number: "));
        QCOMPARE(*CURRENT.chart.master_channel, QString("Ch 1"));
        QVERIFY(cycles()->count() > 1);
        // Index 1 is the newest cycle and is chosen automatically; index 0 is not a cycle.
        QCOMPARE(cycles()->currentIndex(), 1);

        const QVariantMap newest = cycles()->currentData().toMap();
        const double start = newest["start_time"].toDouble();
        const double end = newest["end_time"].toDouble();
        QCOMPARE(*CURRENT.chart.chart_dt_start, start);
        QCOMPARE(*CURRENT.chart.chart_dt_end, end);
        const QStringList expected_slaves = cycle_slaves("10.0.0.21-DB.db", start, end);
        QVERIFY(!expected_slaves.isEmpty());
        QStringList chosen = selected(slaves());
        QStringList wanted = expected_slaves;
        // Both lists are sorted, so only their contents are compared, not the order of selection
        // or of database rows.
        chosen.sort();
        wanted.sort();
        QCOMPARE(chosen, wanted);
        // The master comes first, then the slaves, ordered by their CH_IDS values rather than by
        // name.
        QCOMPARE(
            drawn_curves(), QStringList{"Ch 1"} + [&] {
                QStringList s = expected_slaves;
                std::sort(s.begin(), s.end(), [](const QString& a, const QString& b) {
                    return *CH_IDS.get(a) < *CH_IDS.get(b);
                });
                return s;
            }());
        QVERIFY(!CURRENT_POINTS_CACHE.empty());

        // The legend table lists every drawn curve and the custom legend records each.
        auto* legend = widget<QTableWidget>("table_legend");
        QCOMPARE(legend->rowCount(), int(CHART_HANDLE->curve_handles.size()));
        for (const auto& [sid, handle] : CHART_HANDLE->curve_handles) {
            const LegendEntry* entry = CURRENT.chart.chart_custom_legend.get(sid);
            QVERIFY2(entry, qPrintable(sid));
            QCOMPARE(entry->curr_label, handle.curr_label);
            QCOMPARE(entry->color, CHART_HANDLE->curve_color(sid));
        }
        QVERIFY(widget<QPushButton>("btn_add_chart_to_report")->isEnabled());
        QVERIFY(widget<QTableWidget>("table_notes")->isEnabled());
        QCOMPARE(widget<QLineEdit>("lineedit_chart_name")->text(), QString("Main chart"));
        QVERIFY(widget<QLabel>("label_grid_size")->text().startsWith("Grid size:  Interval "));
        // No busy cursor may remain once loading is finished.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);

        WINDOW->grab().save(qx::test::output_dir() + "/workspace_controller.png");
    }

    void choosing_a_heat_cycle_offers_its_slaves_data() {
        QTest::addColumn<int>("answer");
        // The answer given to the slave prompt: 1 accepts the offered slaves, 0 cancels.
        QTest::newRow("OK adds them") << 1;
        QTest::newRow("Cancel leaves the chart") << 0;
    }
    void choosing_a_heat_cycle_offers_its_slaves() {
        QFETCH(int, answer);
        ScriptedUser user;
        start_in_demo_folder();
        controllers()->setCurrentText("10.0.0.21");
        // The clear button is both clicked and pressed; either way, no slave may remain selected.
        widget<QPushButton>("btn_clear_slave_ch")->click();
        QTest::mousePress(widget<QPushButton>("btn_clear_slave_ch"), Qt::LeftButton);
        QVERIFY(selected(slaves()).isEmpty());
        // A renamed legend entry lets the test see whether choosing a cycle resets the legend.
        CURRENT.chart.chart_custom_legend.set("Ch 1", LegendEntry{"#123456", "Renamed"});

        user.expect_prompt(
            "The following slave channels were identified for this master "
            "channel/cycle:\n",
            answer);
        cycles()->setCurrentIndex(2);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        const QVariantMap cycle = cycles()->currentData().toMap();
        const QStringList offered = cycle_slaves("10.0.0.21-DB.db", cycle["start_time"].toDouble(),
                                                 cycle["end_time"].toDouble());
        // The prompt lists the offered slaves joined with ", ", in the same order as cycle_slaves
        // returns them.
        QVERIFY(user.prompts.back().text.contains(offered.join(", ")));
        QCOMPARE(selected(slaves()).size(), answer ? offered.size() : 0);
        // One curve for the master, plus the offered slaves only when they were accepted.
        QCOMPARE(drawn_curves().size(), 1 + (answer ? offered.size() : 0));
        // Choosing a cycle starts from the default legend.
        QCOMPARE(CURRENT.chart.chart_custom_legend.get("Ch 1")->curr_label, QString("Ch 1"));
        QVERIFY(!zoom_of(CURRENT.chart.applied_zoom));
    }

    void the_combined_database_asks_for_its_controller() {
        ScriptedUser user;
        // A controller file named as the combined database's entry is another controller.
        start_in_demo_folder("(10.0.0.32)-DB.db");
        const QString combined = "QuellixDB";
        QCOMPARE(controllers()->itemText(1), combined);
        QCOMPARE(controllers()->itemText(2), QString("(10.0.0.32)"));

        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.32"));
        controllers()->setCurrentText(combined);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(user.prompts[0].input_combo_items, (QStringList{"10.0.0.31", "10.0.0.32"}));
        // The text matches the copied file's entry, but the index must differ, so the combined
        // database's controller is a different entry from that file.
        QCOMPARE(controllers()->currentText(), QString("(10.0.0.32)"));
        QVERIFY(controllers()->currentIndex() != 2);
        QVERIFY(CURRENT.flag_multi_db);
        QVERIFY(CURRENT.serial && !CURRENT.serial->isEmpty());
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        // The entry count is kept so the repeat below can show that no second entry is added for
        // the same controller.
        const int entries = controllers()->count();

        user.expect_prompt("Select QuellixDB controller ID:", 1, QString("10.0.0.32"));
        controllers()->setCurrentText(combined);
        QCOMPARE(controllers()->count(), entries);
        QCOMPARE(controllers()->currentText(), QString("(10.0.0.32)"));

        // Cancelling the question (0) returns the combo to index 0 and clears the controller.
        user.expect_prompt("Select QuellixDB controller ID:", 0, QString("10.0.0.31"));
        controllers()->setCurrentText(combined);
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(controllers()->currentIndex(), 0);
        QCOMPARE(*CURRENT.controller_id, QString(""));
    }

    void the_manual_serial_number_is_asked_once() {
        ScriptedUser user;
        start_in_demo_folder();
        user.expect_prompt(
            "The database 10.0.0.22 does not have all the tables expected.\n"
            "You may need to enter a serial number manually:",
            1, QString("SN-TYPED-7"));
        controllers()->setCurrentText("10.0.0.22");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(*CURRENT.serial, QString("SN-TYPED-7"));
        QVERIFY(widget<QToolButton>("btn_serial_number_edit")->isEnabled());
        QCOMPARE(widget<QToolButton>("btn_serial_number_edit")->toolTip(),
                 QString("Serial number: SN-TYPED-7"));

        // Moving away and coming back asks no new question, so the serial number typed earlier is
        // reused from storage.
        controllers()->setCurrentText("10.0.0.21");
        controllers()->setCurrentText("10.0.0.22");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(*CURRENT.serial, QString("SN-TYPED-7"));
        QVERIFY(widget<QToolButton>("btn_serial_number_edit")->isEnabled());

        // A serial number beyond the limit is refused where it is typed; the stored one stays.
        user.expect_prompt("The database 10.0.0.22 does not have all the tables expected.", 1,
                           QString(1001, 's'));
        user.expect_prompt("The serial number is longer than 1,000 characters. It was not stored.");
        widget<QToolButton>("btn_serial_number_edit")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The stored preference, keyed "temp_serial_" plus the controller id, still holds the
        // earlier serial number.
        QCOMPARE(
            *get_preferences(*db_reports_data, "temp_serial_number").get("temp_serial_10.0.0.22"),
            QString("SN-TYPED-7"));

        // A serial that is NULL or blank is none: the manual one is asked for, then used.
        DB("10.0.0.21-DB.db").execute("UPDATE serial_num SET serial = NULL WHERE id = 1");
        user.expect_prompt("The database 10.0.0.21 does not have all the tables expected.", 1,
                           QString("SN-TYPED-21"));
        controllers()->setCurrentText("10.0.0.21");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(*CURRENT.serial, QString("SN-TYPED-21"));
        controllers()->setCurrentText("10.0.0.22");
        // A serial of two spaces is also treated as none; since SN-TYPED-21 is already stored, no
        // new prompt is expected.
        DB("10.0.0.21-DB.db").execute("UPDATE serial_num SET serial = '  ' WHERE id = 1");
        controllers()->setCurrentText("10.0.0.21");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QCOMPARE(*CURRENT.serial, QString("SN-TYPED-21"));
        QVERIFY(widget<QToolButton>("btn_serial_number_edit")->isEnabled());
    }

    void refreshes_follow_the_channel_changes() {
        ScriptedUser user;
        start_in_demo_folder();
        controllers()->setCurrentText("10.0.0.21");
        auto* tcs = widget<QListWidget>("list_select_tc");
        tcs->item(0)->setSelected(true);
        QCOMPARE(CURRENT.chart.thermocouples, QStringList{"TC 1"});
        QVERIFY(drawn_curves().contains("TC 1"));
        {
            // Counts the refresh log lines written while it is alive.
            StreamCapture out(1);
            // None selected before: refreshed before the last item and once more by it.
            QTest::mousePress(widget<QPushButton>("btn_clear_tc"), Qt::LeftButton);
            QTest::mouseRelease(widget<QPushButton>("btn_clear_tc"), Qt::LeftButton);
            QCOMPARE(out.count("DEBUG:  refreshing chart"), 1);
        }
        {
            StreamCapture out(1);
            // From none selected, selecting every thermocouple logs two refreshes.
            QTest::mousePress(widget<QPushButton>("btn_all_tc"), Qt::LeftButton);
            QCOMPARE(out.count("DEBUG:  refreshing chart"), 2);
        }
        {
            StreamCapture out(1);
            // A second press logs only one refresh.
            QTest::mousePress(widget<QPushButton>("btn_all_tc"), Qt::LeftButton);
            QCOMPARE(out.count("DEBUG:  refreshing chart"), 1);
        }
        QCOMPARE(CURRENT.chart.thermocouples.size(), 24);

        // A new master channel clears the slaves and keeps the thermocouples.
        slaves()->item(4)->setSelected(true);
        // Changing the master offers that master's slaves; answering 0 declines them.
        user.expect_prompt("The following slave channels", 0);
        widget<QComboBox>("combo_master_ch")->setCurrentText("Ch 9");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(selected(slaves()).isEmpty());
        QCOMPARE(CURRENT.chart.thermocouples.size(), 24);
        QCOMPARE(*CURRENT.chart.master_channel, QString("Ch 9"));

        // A new controller clears both.
        controllers()->setCurrentText("10.0.0.21");
        controllers()->setCurrentIndex(0);
        controllers()->setCurrentText("10.0.0.21");
        QVERIFY(CURRENT.chart.thermocouples.isEmpty());

        // Editing the range refreshes at each edit and keeps the legend.
        const int legend_size = int(CURRENT.chart.chart_custom_legend.size());
        StreamCapture out(1);
        auto* end = widget<QDateTimeEdit>("dt_end");
        end->setDateTime(end->dateTime().addSecs(-3600));
        // One range edit gives exactly one refresh; the legend's size and the stored end time
        // follow the edit.
        QCOMPARE(out.count("DEBUG:  refreshing chart"), 1);
        QCOMPARE(int(CURRENT.chart.chart_custom_legend.size()), legend_size);
        QCOMPARE(*CURRENT.chart.chart_dt_end, get_ts_from_localdt(end->dateTime()));
    }

    void refresh_checks_and_curve_dress() {
        ScriptedUser user;
        start_in_demo_folder();
        controllers()->setCurrentText("10.0.0.21");
        const int legend_rows = widget<QTableWidget>("table_legend")->rowCount();
        const QString grid = widget<QLabel>("label_grid_size")->text();
        {
            StreamCapture out(1);
            // While the flag is held true, refresh_chart only logs a skip, and refresh_list_select
            // leaves the flag set.
            FlagScope hold(CURRENT.flag_do_not_refresh, true);
            refresh_chart();
            QCOMPARE(out.count("DEBUG:  skip refresh"), 1);
            refresh_list_select({"Ch 2"}, "list_select_slave_ch");
            QVERIFY(CURRENT.flag_do_not_refresh);
        }
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
        // With no master, refresh_chart removes every curve but leaves the legend table and the
        // grid label as they were.
        set_filter({"chart", "master_channel"}, QString(""));
        refresh_chart();
        QVERIFY(CHART_HANDLE->curve_handles.empty());
        QCOMPARE(widget<QTableWidget>("table_legend")->rowCount(), legend_rows);
        QCOMPARE(widget<QLabel>("label_grid_size")->text(), grid);

        // Ch 5 and TC 5 share a default colour but not width or style; an empty custom
        // label or colour does not hide the defaults.
        set_filter({"chart", "master_channel"}, QString("Ch 5"));
        set_filter({"chart", "slave_channels"}, QStringList{});
        set_filter({"chart", "thermocouples"}, QStringList{"TC 5"});
        // A fresh legend whose only entry, for Ch 5, has an empty colour and an empty label.
        CURRENT.chart.chart_custom_legend = CustomLegend{};
        CURRENT.chart.chart_custom_legend.set("Ch 5", LegendEntry{"", ""});
        refresh_chart();
        const CurveSeries* ch = CURRENT_POINTS_CACHE.get("Ch 5");
        const CurveSeries* tc = CURRENT_POINTS_CACHE.get("TC 5");
        QVERIFY(ch && tc);
        QCOMPARE(ch->color, QString("#fefc00"));
        QCOMPARE(tc->color, ch->color);
        QCOMPARE(ch->thick, 1.2);
        QCOMPARE(tc->thick, 1.5);
        QVERIFY(ch->style.solid());
        // TC 5 is drawn with a dash-dot pattern of 3, 1, 1, 1, while Ch 5 is solid.
        QCOMPARE(tc->style.pattern, (std::vector<double>{3, 1, 1, 1}));
        QVERIFY(!ch->label.isEmpty());
    }

    void a_damaged_controller_file_is_reported_once() {
        {
            // 4096 bytes of 'x' are not a database. The file is written into data_ so that the
            // start copies it, then removed from data_ so later slots never see it.
            QFile f(data_ + "/10.0.0.99-DB.db");
            f.open(QFile::WriteOnly);
            f.write(QByteArray(4096, 'x'));
        }
        ScriptedUser user;
        start_in_demo_folder();
        QFile::remove(data_ + "/10.0.0.99-DB.db");
        // The bytes are read before the app opens the file, to show below that a failed open
        // leaves the file unchanged.
        const QByteArray before = [] {
            QFile f("10.0.0.99-DB.db");
            f.open(QFile::ReadOnly);
            return f.readAll();
        }();
        user.expect_prompt("Opening the controller failed:\n10.0.0.99-DB.db");
        controllers()->setCurrentText("10.0.0.99");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        // The failure prompt includes the database library's "not a database" message.
        QVERIFY(user.prompts.back().text.contains("not a database"));
        QFile f("10.0.0.99-DB.db");
        f.open(QFile::ReadOnly);
        QCOMPARE(f.readAll(), before);

        // Another controller still opens normally after the failure.
        controllers()->setCurrentText("10.0.0.21");
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(!CHART_HANDLE->curve_handles.empty());
    }

    void grid_size_label_text_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("expected");
        // Each row gives an interval in seconds, a temperature step and the full label expected.
        const QString pre = "Grid size:  Interval ";
        QTest::newRow("30 minutes")
            << qint64(1800) << 50.0 << pre + " 30 minutes  |  Temperature  50 °F";
        QTest::newRow("1 day 2 hours")
            << qint64(93600) << 100.0 << pre + " 1 day, 2 hours  |  Temperature  100 °F";
        QTest::newRow("exactly a day")
            << qint64(86400) << 10.0 << pre + " 1 day,  |  Temperature  10 °F";
        // 90 s shows as "≈ 1 minute", 45 s as "< 1 minute", and 12.5 °F shows as 12.
        QTest::newRow("90 seconds")
            << qint64(90) << 12.5 << pre + " ≈ 1 minute  |  Temperature  12 °F";
        QTest::newRow("45 seconds")
            << qint64(45) << 1.0 << pre + " < 1 minute  |  Temperature  1 °F";
        QTest::newRow("hour and 30 s")
            << qint64(3630) << 1.0 << pre + " 1 hour  |  Temperature  1 °F";
        QTest::newRow("2 days 1 min 30 s")
            << qint64(2 * 86400 + 90) << 1.0 << pre + " 2 days, ≈ 1 minute  |  Temperature  1 °F";
    }
    void grid_size_label_text() {
        QFETCH(qint64, seconds);
        QFETCH(double, step);
        QFETCH(QString, expected);
        // The argument is in microseconds, with 999 µs added that must not change the text; for
        // example, 1800 s becomes 1,800,000,999.
        QCOMPARE(grid_size_text(seconds * 1000000 + 999, step), expected);
    }

    void found_slaves_are_sorted_by_length_then_name() {
        // Indexes are zero-based, so "2" becomes "Ch 3" and "10" becomes "Ch 11". Names are sorted
        // by length before text, which puts "Ch 3" first. Non-numbers, negatives and "24" are
        // dropped.
        QCOMPARE(slave_names_from_indexes({"10", "2"}), (QStringList{"Ch 3", "Ch 11"}));
        QCOMPARE(slave_names_from_indexes({"x", "24", "-1", "0"}), QStringList{"Ch 1"});
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed for the Q_OBJECT class declared in
// this .cpp file.
QTEST_MAIN(TestWorkspace)
#include "test_workspace.moc"
