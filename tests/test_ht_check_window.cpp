#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "app/globals.h"
#include "app/ht_check_panel.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "chart/ht_overlay.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "report/ht_check_record.h"
#include "report/ht_check_settings.h"
#include "store/controller_db.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

// The heat-treatment check through the window, on generated controller files.

namespace {

template <class T>
int items_of(const QCustomPlot& chart) {
    int n = 0;
    for (int i = 0; i < chart.itemCount(); ++i) {
        n += qobject_cast<T*>(chart.item(i)) ? 1 : 0;
    }
    return n;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
QString page_text(const QString& pdf, int page) {
    const QString n = QString::number(page);
    return run("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"}).simplified();
}
void add_as(const QString& name) {
    widget<QLineEdit>("lineedit_chart_name")->setText(name);
    widget<QPushButton>("btn_add_chart_to_report")->click();
}

QRect rect_in_window(const QWidget* w) {
    return QRect(w->mapTo(WINDOW, QPoint(0, 0)), w->size());
}

int place_lines() {
    int n = 0;
    for (int i = 0; i < CHART_HANDLE->itemCount(); ++i) {
        n += CHART_HANDLE->item(i)->objectName() == "ht_check_place";
    }
    return n;
}

// A reading of a drawn curve at this x (seconds) and y (°F).
bool on_a_curve(QPointF point) {
    for (const auto& [sid, handle] : CHART_HANDLE->curve_handles) {
        for (const QCPGraph* graph : handle.graphs()) {
            const auto data = graph->data();
            const auto at = data->findBegin(point.x(), false);
            if (at != data->constEnd() && at->key == point.x() &&
                (at->value == point.y() || (std::isnan(at->value) && std::isnan(point.y())))) {
                return true;
            }
        }
    }
    return false;
}

// Zooms with the toolbar's zoom and a drag over the middle half of the plot.
void zoom_into_the_middle() {
    widget<QToolButton>("btn_chart_zoom")->click();
    const QRect area = CHART_HANDLE->axisRect()->rect();
    const QPoint from = area.topLeft() + QPoint(area.width() * 3 / 8, area.height() / 8);
    const QPoint to = area.topLeft() + QPoint(area.width() * 5 / 8, area.height() * 7 / 8);
    QTest::mousePress(CHART_HANDLE, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(CHART_HANDLE, &move);
    QTest::mouseRelease(CHART_HANDLE, Qt::LeftButton, {}, to);
}

QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        out << texter(table->item(row, col));
    }
    return out;
}

}  // namespace

class TestHtCheckWindow : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

private slots:
    void cleanup() {
        qx::test::stop_app();
        cases_.leave();
    }

    void the_check_on_screen_and_in_the_chart_image() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 300;
        options.thermocouples = 2;
        write_demo_data(dir, options);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        QVERIFY(!CURRENT_POINTS_CACHE.empty());

        // Off: nothing drawn, nothing offered to the report.
        auto* toggle = widget<QCheckBox>("check_ht_check");
        QVERIFY(!toggle->isChecked());
        QVERIFY(!widget<QDockWidget>("dock_ht_check")->isVisible());
        QCOMPARE(items_of<HoldBand>(*CHART_HANDLE), 0);
        QVERIFY(!ht_check_now());

        // A long check shows the progress bar (here from its start) while it runs beside
        // the window.
        QStringList bar;
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int percent) {
            bar << label + " " + QString::number(percent);
        });
        toggle->click();
        set_progress_listener({});
        set_progress_delay_ms(500);
        QCOMPARE(bar.value(0), QString("Checking the heat treatment 50"));
        QCOMPARE(bar.last(), QString("Checking the heat treatment 100"));
        auto* panel = widget<QDockWidget>("dock_ht_check");
        QVERIFY(panel->isVisible());
        // Docked beside the chart, not over it.
        QVERIFY(!panel->isFloating());
        QVERIFY(!rect_in_window(panel).intersects(rect_in_window(CHART_HANDLE)));
        QVERIFY(CHART_HANDLE->width() > panel->width());
        widget<QDoubleSpinBox>("spin_ht_thickness")->setValue(1.5);
        widget<QPushButton>("btn_ht_preset")->click();
        QCOMPARE(widget<QDoubleSpinBox>("spin_ht_hold_min")->value(), 1100.0);
        QCOMPARE(widget<QDoubleSpinBox>("spin_ht_hold_minutes")->value(), 90.0);
        QCOMPARE(widget<QDoubleSpinBox>("spin_ht_heat_rate")->value(), 266.7);
        QCOMPARE(widget<QDoubleSpinBox>("spin_ht_cool_rate")->value(), 333.3);

        auto* table = widget<QTableWidget>("table_ht_results");
        QCOMPARE(table->rowCount(), 7);
        QCOMPARE(column(table, 0).first(), QString("Heating rate above 800 °F"));
        QCOMPARE(column(table, 2).at(0), QString("≤ 266.7 °F/h"));
        QCOMPARE(column(table, 2).at(2), QString("≥ 1 h 30 min"));
        for (const QString& verdict : column(table, 3)) {
            QVERIFY2(QStringList({"pass", "FAIL", "not measured"}).contains(verdict),
                     qPrintable(verdict));
        }
        const auto now = ht_check_now();
        QVERIFY(now);
        // The demo's master hovers at the band's lower end: the hold row says so.
        QCOMPARE(column(table, 3).at(2), QString("FAIL"));
        const QString why = column(table, 4).at(2);
        QVERIFY2(QRegularExpression("^Ch 1 below 1100 °F at \\d\\d:\\d\\d \\(10\\d\\d\\.\\d °F\\)$")
                     .match(why)
                     .hasMatch(),
                 qPrintable(why));
        QCOMPARE(widget<QLabel>("label_ht_verdict")->text().startsWith("PASS"),
                 now->result.passed());

        // A change while the check runs (a step of a spin box's repeat timer, which runs
        // while the bar is up) is checked once the check ends: each step is one, and the
        // table is that of the fields. The window runs events only under the bar, from its
        // start.
        auto* hold_min = widget<QDoubleSpinBox>("spin_ht_hold_min");
        bool modal = false;
        set_progress_delay_ms(0);
        QTimer::singleShot(0, hold_min, [&] {
            modal = QApplication::activeModalWidget() != nullptr;
            hold_min->stepBy(1);
        });
        hold_min->stepBy(1);
        QVERIFY(modal);
        QCOMPARE(hold_min->value(), 1102.0);
        QVERIFY2(column(table, 0).at(2).startsWith("Time in 1102 °F"),
                 qPrintable(column(table, 0).at(2)));
        {
            SlowWork work("Reading", 2);
            modal = false;
            QTimer::singleShot(0, [&] { modal = QApplication::activeModalWidget() != nullptr; });
            work.waiting(0);
        }
        set_progress_delay_ms(500);
        QVERIFY(modal);
        hold_min->setValue(1100);

        // The band and the stretches over a rate limit are on the chart and in its image
        // copy; a stretch follows its curve's readings, with no rings around them.
        QCOMPARE(items_of<HoldBand>(*CHART_HANDLE), 1);
        int breaks = 0;
        for (const HtCurveResult& c : now->result.curves) {
            breaks += std::min(50, int(c.heat_breaks.size() + c.cool_breaks.size()));
        }
        QVERIFY(breaks > 0);  // the demo ramps faster than 266.7 °F/h
        QCOMPARE(items_of<RateBreakStretch>(*CHART_HANDLE), breaks);
        QCOMPARE(items_of<QCPItemEllipse>(*CHART_HANDLE), items_of<NoteMarker>(*CHART_HANDLE));
        const auto copy = CHART_HANDLE->make_image_copy({45, 30}, 100, true, false);
        QCOMPARE(items_of<HoldBand>(*copy), 1);
        QCOMPARE(items_of<RateBreakStretch>(*copy), breaks);
        QVERIFY(copy->toPixmap(copy->width(), copy->height())
                    .save(qx::test::output_dir() + "/ht_check_chart_image.png"));
        for (int i = 0; i < CHART_HANDLE->itemCount(); ++i) {
            if (auto* stretch = qobject_cast<RateBreakStretch*>(CHART_HANDLE->item(i))) {
                QVERIFY(stretch->points().size() > 1);  // readings over a 15-minute window
                QVERIFY(on_a_curve(stretch->points().front()));
                QVERIFY(on_a_curve(stretch->points().back()));
            }
        }

        QVERIFY(WINDOW->grab().save(qx::test::output_dir() + "/ht_check_window.png"));
        QVERIFY(panel->grab().save(qx::test::output_dir() + "/ht_check_panel.png"));

        // A row brings its time into a zoomed view (the view keeps its width) and marks it.
        zoom_into_the_middle();
        const Limits zoomed = CHART_HANDLE->get_limits();
        int outside = -1;
        double outside_day = 0;
        for (int row = 0; row < table->rowCount() && outside < 0; ++row) {
            const QVariantMap place = table->item(row, 0)->data(Qt::UserRole).toMap();
            const double day = get_localdt_from_ts(place.value("ts_ms").toDouble()).day_number();
            if (!place.isEmpty() && (day < zoomed.x_from || day > zoomed.x_to)) {
                outside = row;
                outside_day = day;
            }
        }
        QVERIFY(outside >= 0);
        table->cellClicked(outside, 0);
        const Limits shown = CHART_HANDLE->get_limits();
        QVERIFY(shown.x_from <= outside_day && outside_day <= shown.x_to);
        QVERIFY(qAbs((shown.x_to - shown.x_from) - (zoomed.x_to - zoomed.x_from)) < 1e-6);
        QCOMPARE(zoom_of(CURRENT.chart.applied_zoom)->x_from, shown.x_from);
        QCOMPARE(place_lines(), 1);
        QVERIFY(WINDOW->grab().save(qx::test::output_dir() + "/ht_check_row_in_view.png"));
        widget<QToolButton>("btn_chart_home")->click();
        QCOMPARE(place_lines(), 0);
        table->cellClicked(outside, 0);  // in the whole view already: only marked
        QVERIFY(!zoom_of(CURRENT.chart.applied_zoom));
        QCOMPARE(place_lines(), 1);

        // Closing the panel turns the check off; the box brings it back docked.
        QVERIFY(panel->close());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(items_of<HoldBand>(*CHART_HANDLE), 0);
        toggle->click();
        QVERIFY(panel->isVisible() && !panel->isFloating());

        // A refresh that clears the chart leaves no results of the chart before it.
        const int master = widget<QComboBox>("combo_master_ch")->currentIndex();
        widget<QComboBox>("combo_master_ch")->setCurrentIndex(0);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(items_of<HoldBand>(*CHART_HANDLE), 0);
        user.expect_prompt("The following slave channels were identified", 1);
        widget<QComboBox>("combo_master_ch")->setCurrentIndex(master);
        QCOMPARE(table->rowCount(), 7);

        // The procedure is remembered as settings of its own kind.
        QCOMPARE(load_ht_procedure(*db_reports_data), now->procedure);

        // A chart added now carries the record; one added with the check off does not.
        add_as("PWHT chart");
        const ChartEntry* checked = REPORT_SNAPSHOT.charts.get("PWHT chart");
        QVERIFY(checked && checked->ht_check);
        QCOMPARE(int(checked->ht_check->rows.size()), 7);
        QCOMPARE(*checked->ht_check->procedure.get("Minimum hold time"), QString("1 h 30 min"));
        // The record says what the panel says, a short hold's reason too.
        for (int row = 0; row < table->rowCount(); ++row) {
            QCOMPARE(checked->ht_check->rows.at(std::size_t(row)).at(4), column(table, 4).at(row));
        }

        // Off again: the chart is as before.
        toggle->click();
        QVERIFY(!widget<QDockWidget>("dock_ht_check")->isVisible());
        QCOMPARE(items_of<HoldBand>(*CHART_HANDLE), 0);
        QCOMPARE(items_of<RateBreakStretch>(*CHART_HANDLE), 0);
        add_as("Plain chart");
        QVERIFY(!REPORT_SNAPSHOT.charts.get("Plain chart")->ht_check);

        // The record page follows its chart's page; the other chart has none.
        _move(3);
        const QString target = dir + "/report.pdf";
        user.expect_file(target);
        user.expect_prompt("Report \"" + target + "\" has been saved.");
        user.expect_open(target);
        widget<QPushButton>("btn_generate_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(page_text(target, 1).contains("PWHT chart"));
        const QString record = page_text(target, 2);
        for (const char* expected :
             {"Heat treatment record", "PWHT chart", "Procedure", "1 h 30 min", "266.7 °F/h",
              "Heating rate above 800 °F", "Curves checked", "Ch 1 – master"}) {
            QVERIFY2(record.contains(QString::fromUtf8(expected)), expected);
        }
        QVERIFY(page_text(target, 3).contains("Plain chart"));
        QVERIFY(!page_text(target, 3).contains("Heat treatment record"));
        QVERIFY(page_text(target, 4).isEmpty());
        QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "2", "-l", "2", target,
                                       qx::test::output_dir() + "/ht_check_record_page"});
    }

    // A chart's check is its own: restoring brings back its state and procedure, and a
    // legend change carried to it keeps them, whatever the panel showed before.
    void each_chart_keeps_its_own_check() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 300;
        write_demo_data(dir, options);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        auto* toggle = widget<QCheckBox>("check_ht_check");
        auto* hold_minutes = widget<QDoubleSpinBox>("spin_ht_hold_minutes");
        auto* hold_min = widget<QDoubleSpinBox>("spin_ht_hold_min");
        auto* charts = widget<QListWidget>("list_report_charts");

        toggle->setChecked(true);
        hold_minutes->setValue(22.5);
        hold_min->setValue(1110);
        const HtProcedure own = ht_check_now()->procedure;
        add_as("Checked");
        const HtRecord record = *REPORT_SNAPSHOT.charts.get("Checked")->ht_check;
        QVERIFY(record.procedure_values == own);
        QCOMPARE(*record.procedure.get("Minimum hold time"), QString("22.5 min"));
        // The range as shown, with its offsets: the report reads the same in any time zone.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \\+0[12]:00 to "
                                    "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \\+0[12]:00$")
                     .match(record.range.value_or(""))
                     .hasMatch(),
                 qPrintable(record.range.value_or("none")));
        QVERIFY(read_ht_record(ht_record_json(record), "ht_check") == record);
        // A record kept before the procedure's values were stored with it.
        add_as("Kept before");
        ChartEntry kept = *REPORT_SNAPSHOT.charts.get("Kept before");
        kept.ht_check->procedure_values.reset();
        REPORT_SNAPSHOT.store_chart("Kept before", kept);
        toggle->setChecked(false);
        add_as("Plain");

        charts->setCurrentRow(0);
        QVERIFY(toggle->isChecked());
        QCOMPARE(hold_minutes->value(), 22.5);
        QCOMPARE(hold_min->value(), 1110.0);
        hold_min->setValue(1000);  // the panel now differs from the chart's procedure
        charts->setCurrentRow(2);
        QVERIFY(!toggle->isChecked());

        // Recolour the plain chart: the checked one is carried with its own check.
        auto* legend = widget<QTableWidget>("table_legend");
        user.expect_color(QColor("#00aa55"));
        emit legend->itemClicked(legend->item(0, 0));
        user.expect_prompt("Replace chart \"Plain\"?");
        user.expect_prompt(
            "As a result of your legend changes, the following chart(s) were "
            "also updated:\nChecked, Kept before");
        widget<QPushButton>("btn_add_chart_to_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(!REPORT_SNAPSHOT.charts.get("Plain")->ht_check);
        const ChartEntry& carried = *REPORT_SNAPSHOT.charts.get("Checked");
        QCOMPARE(carried.chart_custom_legend.get("Ch 1")->color, QString("#00aa55"));
        QVERIFY(carried.ht_check && *carried.ht_check == record);
        // The record of an unknown procedure is kept as stored, not redone under the panel's.
        const ChartEntry& carried_kept = *REPORT_SNAPSHOT.charts.get("Kept before");
        QCOMPARE(carried_kept.chart_custom_legend.get("Ch 1")->color, QString("#00aa55"));
        QVERIFY(carried_kept.ht_check && *carried_kept.ht_check == *kept.ht_check);
    }

    // A curve renamed in the legend is checked, shown and recorded under its new name.
    void a_renamed_curve_keeps_its_new_name_in_the_check() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 300;
        write_demo_data(dir, options);
        ScriptedUser user;
        qx::test::start_app();
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
        widget<QCheckBox>("check_ht_check")->setChecked(true);
        widget<QDoubleSpinBox>("spin_ht_thickness")->setValue(1.5);
        widget<QPushButton>("btn_ht_preset")->click();
        // The demo's hold ends with a control curve below the band: the row names it.
        auto* table = widget<QTableWidget>("table_ht_results");
        const QString sid = column(table, 4).at(2).section(" below ", 0, 0);
        QVERIFY2(CH_IDS.contains(sid), qPrintable(column(table, 4).at(2)));

        auto* legend = widget<QTableWidget>("table_legend");
        int renamed = -1;
        for (int row = 0; row < legend->rowCount() && renamed < 0; ++row) {
            if (legend->item(row, 1)->data(Qt::UserRole).toMap().value("sid") == sid) {
                renamed = row;
            }
        }
        QVERIFY(renamed >= 0);
        legend->item(renamed, 1)->setText("Zone A");
        QVERIFY2(column(table, 4).at(2).startsWith("Zone A below "),
                 qPrintable(column(table, 4).at(2)));

        add_as("Renamed");
        const HtRecord& record = *REPORT_SNAPSHOT.charts.get("Renamed")->ht_check;
        QCOMPARE(record.rows.at(2).at(4), column(table, 4).at(2));
        QVERIFY2(record.curves.contains(
                     QString("Zone A (%1, %2)").arg(sid, sid == "Ch 1" ? "master" : "slave")),
                 qPrintable(record.curves.join("|")));
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
    }
};

QTEST_MAIN(TestHtCheckWindow)
#include "test_ht_check_window.moc"
