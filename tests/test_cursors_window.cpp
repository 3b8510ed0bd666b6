#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "app/cursors_panel.h"
#include "app/globals.h"
#include "app/progress.h"
#include "app/report_charts.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "chart/chart_cursors.h"
#include "chart/curve_graph.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/local_time.h"
#include "support/app_fixture.h"
#include "support/test_env.h"

using namespace qx;
using qx::test::ScriptedUser;

// The measuring cursors through the window, on generated controller files: placing,
// dragging and nudging them, the table, copy and export, and the report.

namespace {

int cursor_lines(const QCustomPlot& chart) {
    int n = 0;
    for (int i = 0; i < chart.itemCount(); ++i) {
        n += qobject_cast<CursorLine*>(chart.item(i)) ? 1 : 0;
    }
    return n;
}

QString page_text(const QString& pdf, int page) {
    const QString n = QString::number(page);
    QProcess p;
    p.start("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

void add_as(const QString& name) {
    widget<QLineEdit>("lineedit_chart_name")->setText(name);
    widget<QPushButton>("btn_add_chart_to_report")->click();
}

void restore(const QString& name) {
    auto* list = widget<QListWidget>("list_report_charts");
    list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
}

void mouse(QEvent::Type type, double x, Qt::MouseButtons held) {
    const QPointF at(x, CHART_HANDLE->axisRect()->rect().center().y());
    QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(CHART_HANDLE, &event);
}

double pixel_of(double ts) {
    return CHART_HANDLE->xAxis->coordToPixel(get_localdt_from_ts(ts).seconds());
}

CursorTimes times_now() {
    return cursor_record_now().value().times;
}

std::vector<double> readings() {
    return reading_times(CURRENT_POINTS_CACHE);
}

double index_of(double ts) {
    const std::vector<double> all = readings();
    return double(std::find(all.begin(), all.end(), ts) - all.begin());
}

}  // namespace

class TestCursorsWindow : public QObject {
    Q_OBJECT

    qx::test::CaseFolders cases_;

    // Two days of readings every five minutes in a fresh folder; returns the folder.
    QString write_two_days() {
        const QString dir = cases_.enter();
        DemoOptions options;
        options.days = 2;
        options.interval_s = 300;
        options.thermocouples = 2;
        write_demo_data(dir, options);
        return dir;
    }

    static void start_on_controller() {
        qx::test::start_app();
        WINDOW->resize(1366, 768);
        widget<QComboBox>("combo_controller_id")->setCurrentText("10.0.0.21");
    }

private slots:
    void cleanup() {
        set_progress_listener({});
        set_progress_delay_ms(500);
        qx::test::stop_app();
        cases_.leave();
    }

    void place_drag_nudge_measure_and_report() {
        const QString dir = write_two_days();
        ScriptedUser user;
        start_on_controller();
        QVERIFY(!CURRENT_POINTS_CACHE.empty());

        // Off: nothing drawn, the legend and notes in their place, nothing for the report.
        auto* toggle = widget<QToolButton>("btn_chart_cursors");
        auto* group = widget<QGroupBox>("group_measurements");
        QVERIFY(!toggle->isChecked());
        QVERIFY(!group->isVisible());
        QVERIFY(widget<QGroupBox>("group_legend")->isVisible());
        QCOMPARE(cursor_lines(*CHART_HANDLE), 0);
        QVERIFY(!cursor_record_now());
        add_as("Plain chart");
        QVERIFY(!REPORT_SNAPSHOT.charts.get("Plain chart")->cursors);
        QVERIFY(!write_snapshot_document(REPORT_SNAPSHOT).contains("\"cursors\""));

        // On: two cursors, a quarter into the view from either side, on readings.
        toggle->click();
        QVERIFY(group->isVisible());
        QVERIFY(!widget<QGroupBox>("group_legend")->isVisible());
        QCOMPARE(cursor_lines(*CHART_HANDLE), 2);
        auto* table = widget<QTableWidget>("table_measurements");
        QCOMPARE(table->rowCount(), int(CHART_HANDLE->curve_handles.size()));
        QCOMPARE(table->columnCount(), 12);
        const std::vector<double> all = readings();
        const CursorTimes first = times_now();
        QVERIFY(first.a_ts < first.b_ts);
        QVERIFY(std::binary_search(all.begin(), all.end(), first.a_ts));
        QVERIFY(std::binary_search(all.begin(), all.end(), first.b_ts));

        // A click places the nearer cursor on the nearest reading.
        const double left = CHART_HANDLE->axisRect()->left() + 20;
        mouse(QEvent::MouseButtonPress, left, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, left, Qt::NoButton);
        const double a = times_now().a_ts;
        QVERIFY(a < first.a_ts);
        // Readings come every five minutes: the nearest is at most half of that away.
        const double step_px = pixel_of(all.at(0) + 300000) - pixel_of(all.at(0));
        QVERIFY(std::abs(pixel_of(a) - left) <= step_px / 2 + 0.5);
        QCOMPARE(times_now().b_ts, first.b_ts);

        // A drag takes B along; the arrow keys move it on by one reading, ten with Shift.
        const double middle = CHART_HANDLE->axisRect()->center().x();
        mouse(QEvent::MouseButtonPress, pixel_of(first.b_ts) + 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, middle + 40, Qt::LeftButton);
        mouse(QEvent::MouseMove, middle, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, middle, Qt::NoButton);
        const double b = times_now().b_ts;
        QVERIFY(std::abs(pixel_of(b) - middle) <= step_px / 2 + 0.5);
        QCOMPARE(times_now().a_ts, a);
        QTest::keyClick(CHART_HANDLE, Qt::Key_Right);
        QCOMPARE(index_of(times_now().b_ts), index_of(b) + 1);
        QTest::keyClick(CHART_HANDLE, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(index_of(times_now().b_ts), index_of(b) - 9);
        QCOMPARE(times_now().a_ts, a);

        // The table: a row per drawn curve in drawing order, with its label and colour.
        const CursorTimes t = times_now();
        const QString master = CURRENT.chart.master_channel.value();
        const Measurements m = measure(CURRENT_POINTS_CACHE, t, 800);
        QCOMPARE(m.curves.at(0).sid, master);
        QCOMPARE(table->item(0, 0)->text(), CHART_HANDLE->curve_handles.get(master)->curr_label);
        QCOMPARE(table->item(0, 1)->text(), QString::number(m.curves[0].at_a.value(), 'f', 1));
        QCOMPARE(table->item(0, 2)->text(), QString::number(m.curves[0].at_b.value(), 'f', 1));
        QCOMPARE(table->item(0, 5)->text(),
                 QString::number(m.curves[0].lowest.value().value, 'f', 1));
        QVERIFY(!table->item(0, 0)->icon().isNull());
        QVERIFY(widget<QLabel>("label_cursor_span")
                    ->text()
                    .startsWith("A " + cursor_time_text(t.a_ts)));
        widget<QDoubleSpinBox>("spin_cursor_threshold")->setValue(900);
        QCOMPARE(table->horizontalHeaderItem(10)->text(), QString("Above 900 °F"));

        // Copy and export.
        widget<QPushButton>("btn_copy_measurements")->click();
        const QStringList pasted = QApplication::clipboard()->text().split('\n');
        QCOMPARE(pasted.at(0).split('\t').at(10), QString("Above 900 °F"));
        QCOMPARE(pasted.at(1).split('\t').at(1), table->item(0, 1)->text());
        const QString csv = dir + "/measurements.csv";
        user.expect_file(csv);
        user.expect_prompt("Measurements \"" + csv + "\" have been saved.");
        widget<QPushButton>("btn_export_measurements")->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(("A " + cursor_time_text(t.a_ts)).toUtf8()));
        QApplication::processEvents();
        QVERIFY(WINDOW->grab().save(qx::test::output_dir() + "/cursors_window_1366x768.png"));

        // A chart added now carries the cursors, its image shows them.
        add_as("Measured chart");
        const ChartEntry* measured = REPORT_SNAPSHOT.charts.get("Measured chart");
        QVERIFY(measured && measured->cursors);
        QCOMPARE(measured->cursors->times, t);
        QCOMPARE(measured->cursors->threshold_f, 900.0);
        QCOMPARE(cursor_lines(*CHART_HANDLE->make_image_copy({45, 30}, 100, true, false)), 2);
        QVERIFY(image_bytes(measured->chart_img).size() >
                image_bytes(REPORT_SNAPSHOT.charts.get("Plain chart")->chart_img).size());

        // Restoring a chart brings its cursors back, or takes them away.
        restore("Plain chart");
        QVERIFY(!toggle->isChecked());
        QCOMPARE(cursor_lines(*CHART_HANDLE), 0);
        QVERIFY(widget<QGroupBox>("group_legend")->isVisible());
        restore("Measured chart");
        QVERIFY(toggle->isChecked());
        QCOMPARE(times_now(), t);
        QCOMPARE(widget<QDoubleSpinBox>("spin_cursor_threshold")->value(), 900.0);
        QCOMPARE(cursor_lines(*CHART_HANDLE), 2);
        // A cursor stored on a later reading of the last sample (another channel's, a moment
        // after the sample's first) stays on that sample, and the other where it was.
        // (The master's last reading ends the range; TC 1's of that sample comes 100 ms on.)
        ChartEntry late = *measured;
        const double end = late.chart_dt_end;
        QCOMPARE(CURRENT_POINTS_CACHE.get(CURRENT.chart.master_channel.value())->dts_ORIG.back(),
                 end);
        late.thermocouples = QStringList{"TC 1"};
        late.chart_dt_end = end + 1000;
        late.cursors->times.b_ts = end + 100;
        REPORT_SNAPSHOT.store_chart("Late cursor", late);
        measured = REPORT_SNAPSHOT.charts.get("Measured chart");  // the charts moved
        refresh_list_report_charts();
        restore("Late cursor");
        QCOMPARE(CURRENT_POINTS_CACHE.get("TC 1")->dts_ORIG.back(), end + 100);
        QCOMPARE(times_now(), (CursorTimes{t.a_ts, end}));
        REPORT_SNAPSHOT.charts.erase("Late cursor");
        measured = REPORT_SNAPSHOT.charts.get("Measured chart");
        refresh_list_report_charts();
        restore("Measured chart");

        // A range that leaves A out puts both cursors on its ends.
        auto* start = widget<QDateTimeEdit>("dt_start");
        start->setDateTime(get_localdt_from_ts(t.a_ts + 3600000).to_qdatetime());
        const std::vector<double> now = readings();
        QVERIFY(now.front() > t.a_ts);
        QCOMPARE(times_now(), (CursorTimes{now.front(), now.back()}));

        // The report: the measurements page follows its chart's page.
        _move(3);
        const QString target = dir + "/report.pdf";
        user.expect_file(target);
        user.expect_prompt("Report \"" + target + "\" has been saved.");
        user.expect_open(target);
        widget<QPushButton>("btn_generate_report")->click();
        QVERIFY2(user.all_answered(), qPrintable(user.report()));
        QVERIFY(page_text(target, 1).contains("Plain chart"));
        QVERIFY(!page_text(target, 2).contains("Measurements"));
        QVERIFY(page_text(target, 2).contains("Measured chart"));
        const QString page = page_text(target, 3);
        const QString label = measured->cursors->table.rows.at(0).at(0);
        for (const QString& expected :
             {QString("Measurements"), QString("Measured chart"), cursor_time_text(t.a_ts),
              cursor_time_text(t.b_ts), QString("Above 900"), label,
              measured->cursors->table.rows.at(0).at(1),
              measured->cursors->table.rows.at(0).at(2)}) {
            QVERIFY2(page.contains(expected), qPrintable(expected + " in " + page));
        }
        QVERIFY(page_text(target, 4).isEmpty());
        QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "3", "-l", "3", target,
                                       qx::test::output_dir() + "/measurements_page"});
    }

    // Over a long range the readings' index takes a while: it is made beside the window,
    // which shows the bar, and the cursors come and go without the curves being stroked
    // again (the chart lays on the curves drawn at its last redraw).
    void turning_on_and_off_a_chart_drawn_ahead() {
        write_two_days();
        const std::size_t min_points = LineChart::set_draw_ahead_min_points(0);
        start_on_controller();
        QVERIFY(CHART_HANDLE->curve_handles.size() >= 2);
        QStringList bar;
        set_progress_delay_ms(0);
        set_progress_listener([&](const QString& label, int percent) {
            bar << label + " " + QString::number(percent);
        });
        const int redraws = redraws_drawn_ahead(), groups = groups_drawn_ahead();
        auto* toggle = widget<QToolButton>("btn_chart_cursors");
        toggle->click();
        set_progress_listener({});
        set_progress_delay_ms(500);
        QCOMPARE(cursor_lines(*CHART_HANDLE), 2);
        QCOMPARE(bar.value(0), QString("Placing the cursors 50"));
        QCOMPARE(bar.last(), QString("Placing the cursors 100"));
        QCOMPARE(redraws_drawn_ahead(), redraws + 1);
        toggle->click();
        QCOMPARE(cursor_lines(*CHART_HANDLE), 0);
        QCOMPARE(redraws_drawn_ahead(), redraws + 2);
        QCOMPARE(groups_drawn_ahead(), groups);
        LineChart::set_draw_ahead_min_points(min_points);
    }
};

QTEST_MAIN(TestCursorsWindow)
#include "test_cursors_window.moc"
