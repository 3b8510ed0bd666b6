#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <iostream>

#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "store/local_time.h"
#include "support/app_fixture.h"

// The workspace through the real window, offscreen, on the demo data: choosing a
// controller until its newest cycle is drawn, and one refresh of a day of 16 curves.

using namespace qx;

namespace {

QComboBox* controllers() {
    return widget<QComboBox>(QStringLiteral("combo_controller_id"));
}

void BM_ChooseControllerUntilNewestCycleDrawn(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        controllers()->setCurrentIndex(0);
        state.ResumeTiming();
        controllers()->setCurrentText(QStringLiteral("10.0.0.21"));
        benchmark::DoNotOptimize(CHART_HANDLE->curve_handles.size());
    }
    state.counters["curves"] = double(CHART_HANDLE->curve_handles.size());
}
BENCHMARK(BM_ChooseControllerUntilNewestCycleDrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RefreshDayOf16Curves(benchmark::State& state) {
    controllers()->setCurrentText(QStringLiteral("10.0.0.21"));
    const double end = double(DEMO_END_TS) - 12 * 3600 * 1000.0;
    set_filter({"chart", "master_channel"}, QStringLiteral("Ch 1"));
    set_filter({"chart", "slave_channels"},
               QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"});
    set_filter({"chart", "thermocouples"},
               QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"});
    set_filter({"chart", "chart_dt_start"}, end - 24 * 3600 * 1000.0);
    set_filter({"chart", "chart_dt_end"}, end);
    for (auto _ : state) {
        refresh_chart();
    }
    std::size_t readings = 0;
    for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
        readings += curve.vals.size();
    }
    state.counters["curves"] = double(CURRENT_POINTS_CACHE.size());
    state.counters["readings"] = double(readings);
}
BENCHMARK(BM_RefreshDayOf16Curves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    write_demo_data(dir.path(), DemoOptions{});
    QDir::setCurrent(dir.path());
    // Logging every statement to the terminal would be measured too; keep it in a file.
    std::freopen("workspace-bench.log", "w", stdout);
    qx::test::ScriptedUser user;
    qx::test::start_app();
    benchmark::Initialize(&argc, argv);
    // Standard output holds the log, so the figures go to standard error.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qx::test::stop_app();
    return 0;
}
