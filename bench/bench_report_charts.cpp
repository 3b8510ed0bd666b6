#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <iostream>

#include <QFileInfo>
#include "app/globals.h"
#include "app/history.h"
#include "app/refresh.h"
#include "app/report_charts.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/reporttool_db.h"
#include "support/app_fixture.h"

// The report chart list through the real window, offscreen, on the demo data: adding a
// zoomed day of 16 curves (both images), restoring a stored chart, and carrying a legend
// change over ten charts.

using namespace qx;

namespace {

// A day of Ch 1 with its seven slaves and eight thermocouples, zoomed to its middle.
void draw_day_of_16_curves() {
    widget<QComboBox>(QStringLiteral("combo_controller_id"))->setCurrentText("10.0.0.21");
    const double end = double(DEMO_END_TS) - 12 * 3600 * 1000.0;
    set_filter({"chart", "master_channel"}, QStringLiteral("Ch 1"));
    set_filter({"chart", "slave_channels"},
               QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"});
    set_filter({"chart", "thermocouples"},
               QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"});
    set_filter({"chart", "chart_dt_start"}, end - 24 * 3600 * 1000.0);
    set_filter({"chart", "chart_dt_end"}, end);
    refresh_chart();
    const Limits full = CHART_HANDLE->get_limits();
    const double mid = (full.x_from + full.x_to) / 2;
    set_filter({"chart", "applied_zoom"},
               std::optional<Zoom>(Zoom{mid - 0.2, mid + 0.2, full.y_from, full.y_to}));
    refresh_chart();
}

void add_as(const QString& name) {
    widget<QLineEdit>(QStringLiteral("lineedit_chart_name"))->setText(name);
    _add_chart_clicked();
}

void BM_AddZoomedDayOf16Curves(benchmark::State& state) {
    draw_day_of_16_curves();
    int n = 0;
    for (auto _ : state) {
        add_as(QStringLiteral("Chart %1").arg(++n));
    }
    state.counters["curves"] = double(CHART_HANDLE->curve_handles.size());
}
BENCHMARK(BM_AddZoomedDayOf16Curves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RestoreChart(benchmark::State& state) {
    draw_day_of_16_curves();
    add_as(QStringLiteral("Restored"));
    auto* list = widget<QListWidget>(QStringLiteral("list_report_charts"));
    const int row = list->count() - 1;
    for (auto _ : state) {
        state.PauseTiming();
        list->setCurrentRow(-1);
        state.ResumeTiming();
        list->setCurrentRow(row);
    }
}
BENCHMARK(BM_RestoreChart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RefreshForComparison(benchmark::State& state) {
    draw_day_of_16_curves();
    for (auto _ : state) {
        refresh_chart();
    }
}
BENCHMARK(BM_RefreshForComparison)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Ten charts showing Ch 1; a new colour for it on an eleventh re-renders all ten.
void BM_LegendPropagationOverTenCharts(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        REPORT_SNAPSHOT.charts.clear();
        draw_day_of_16_curves();
        for (int i = 0; i < 10; ++i) {
            add_as(QStringLiteral("Chart %1").arg(i));
        }
        CustomLegend legend = CURRENT.chart.chart_custom_legend;
        legend.set(QStringLiteral("Ch 1"),
                   LegendEntry{QStringLiteral("#00aa%1").arg(++round % 90 + 10), "Ch 1"});
        set_filter({"chart", "chart_custom_legend"}, legend);
        refresh_chart();
        widget<QLineEdit>(QStringLiteral("lineedit_chart_name"))->setText("New");
        CURRENT.flag_new_legend_existing_chart = true;
        _add_chart_clicked();
        CURRENT.flag_new_legend_existing_chart = false;
        state.ResumeTiming();
        refresh_existing_charts_legend(legend, QStringLiteral("New"));
    }
}
BENCHMARK(BM_LegendPropagationOverTenCharts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// From the generate click (the save dialog answered at once) to the PDF written and the
// history record stored, for ten charts of 16 curves over a day, three of them zoomed.
void BM_GenerateTenCharts(benchmark::State& state) {
    REPORT_SNAPSHOT.charts.clear();
    draw_day_of_16_curves();
    const std::optional<Zoom> zoom = zoom_of(CURRENT.chart.applied_zoom);
    for (int i = 0; i < 10; ++i) {
        set_filter({"chart", "applied_zoom"}, i < 3 ? zoom : std::optional<Zoom>());
        refresh_chart();
        add_as(QStringLiteral("Chart %1").arg(i));
    }
    const QString target = QDir::current().filePath(QStringLiteral("report.pdf"));
    UiResponders answers;
    answers.file = [target](const FileDialogRequest&) { return target; };
    answers.prompt = [](const PromptRequest&) { return PromptResult{1, std::nullopt}; };
    answers.open_file = [](const QString&) { return true; };
    install_ui_responders(answers);
    for (auto _ : state) {
        _generate_report_clicked();
    }
    state.counters["pdf_bytes"] = double(QFileInfo(target).size());
    state.counters["reports"] = double(list_reports(*db_reports_data).size());
}
BENCHMARK(BM_GenerateTenCharts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    write_demo_data(dir.path(), DemoOptions{});
    QDir::setCurrent(dir.path());
    // Logging every statement to the terminal would be measured too; keep it in a file.
    std::freopen("report-charts-bench.log", "w", stdout);
    qx::test::ScriptedUser user;  // answers the closing message of each propagation
    qx::test::start_app();
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qx::test::stop_app();
    return 0;
}
