#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <iostream>

#include "app/curve_reading.h"
#include "app/globals.h"
#include "app/progress.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "chart/chart_toolbar.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "report/csv_text.h"
#include "store/kept_summaries.h"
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

// The same on the 90-day benchmark file of bench_controller_db (QX_BENCH_DIR), linked into
// the working folder as controller 10.0.0.99: its first choice, with nothing kept or
// cached, as a multiple of one bare filtered scan of the file.
const QString LARGE = QStringLiteral("10.0.0.99");

// Answers the window's prompts and file dialogs.
qx::test::ScriptedUser* user = nullptr;

double bare_scan_seconds(const QString& path) {
    DB db(path);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        long long rows = 0;
        db.scan_number_rows(
            QStringLiteral("SELECT time, is_running FROM point WHERE type = 0 AND channel = ?"),
            {std::int64_t{0}}, [&](const std::vector<std::optional<double>>&) {
                ++rows;
                return true;
            });
        benchmark::DoNotOptimize(rows);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void BM_ChooseLargeControllerFirstTime(benchmark::State& state) {
    if (controllers()->findText(LARGE) < 0) {
        state.SkipWithError("no 90-day benchmark file in QX_BENCH_DIR");
        return;
    }
    const double bare = bare_scan_seconds(LARGE + QStringLiteral("-DB.db"));
    double total = 0;
    for (auto _ : state) {
        controllers()->setCurrentIndex(0);
        forget_kept_summaries();
        QDir(summary_cache_folder()).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        controllers()->setCurrentText(LARGE);
        const double took = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(took);
        total += took;
    }
    state.counters["curves"] = double(CHART_HANDLE->curve_handles.size());
    state.counters["bare_scan_ms"] = bare * 1000;
    state.counters["x_bare_scan"] = total / double(state.iterations()) / bare;
}
BENCHMARK(BM_ChooseLargeControllerFirstTime)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Then each master channel in turn, with the file's summary kept.
void BM_ChangeMasterChannelOfLargeController(benchmark::State& state) {
    if (controllers()->findText(LARGE) < 0) {
        state.SkipWithError("no 90-day benchmark file in QX_BENCH_DIR");
        return;
    }
    controllers()->setCurrentText(LARGE);
    auto* masters = widget<QComboBox>(QStringLiteral("combo_master_ch"));
    int channel = 1;
    for (auto _ : state) {
        channel = channel % 24 + 1;
        masters->setCurrentText(QStringLiteral("Ch %1").arg(channel));
    }
    state.counters["curves"] = double(CHART_HANDLE->curve_handles.size());
}
BENCHMARK(BM_ChangeMasterChannelOfLargeController)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Ch 1 with its seven slaves and eight thermocouples from `start` to `end`.
void chart_16_curves(double start, double end) {
    set_filter({"chart", "master_channel"}, QStringLiteral("Ch 1"));
    set_filter({"chart", "slave_channels"},
               QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"});
    set_filter({"chart", "thermocouples"},
               QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"});
    set_filter({"chart", "chart_dt_start"}, start);
    set_filter({"chart", "chart_dt_end"}, end);
}

// Refreshes that read the range afresh, as when the curves change (a moved range reads
// only what the readings kept from the last one lack: see BM_MoveWeekOfLargeController).
class ReadAfresh {
public:
    ReadAfresh() : kept_(set_kept_readings_max(0)) {}
    ~ReadAfresh() { set_kept_readings_max(kept_); }
    // A refresh as when the curves change: the chart holds none of these readings yet, so
    // none of its drawn curves is taken again.
    void refresh() {
        CHART_HANDLE->clear(false);
        refresh_chart();
    }

private:
    std::int64_t kept_;
};

void BM_RefreshDayOf16Curves(benchmark::State& state) {
    controllers()->setCurrentText(QStringLiteral("10.0.0.21"));
    const double end = double(DEMO_END_TS) - 12 * 3600 * 1000.0;
    chart_16_curves(end - 24 * 3600 * 1000.0, end);
    ReadAfresh afresh;
    for (auto _ : state) {
        afresh.refresh();
    }
    std::size_t readings = 0;
    for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
        readings += curve.vals.size();
    }
    state.counters["curves"] = double(CURRENT_POINTS_CACHE.size());
    state.counters["readings"] = double(readings);
}
BENCHMARK(BM_RefreshDayOf16Curves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The large controller chosen, and its Ch 1 with seven slaves and eight thermocouples
// over `days` days up to its last reading set as the range (not yet drawn).
bool chart_large_controller(benchmark::State& state, double days) {
    if (controllers()->findText(LARGE) < 0) {
        state.SkipWithError("no 90-day benchmark file in QX_BENCH_DIR");
        return false;
    }
    controllers()->setCurrentText(LARGE);
    const double end = double(DEMO_END_TS);
    chart_16_curves(end - days * 24 * 3600 * 1000.0, end);
    return true;
}

// One refresh of that range read afresh, as when the user changes the curves; returns the
// seconds a refresh took on average.
double refresh_large_controller(benchmark::State& state, double days) {
    if (!chart_large_controller(state, days)) {
        return 0;
    }
    ReadAfresh afresh;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        afresh.refresh();
    }
    const double took = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    std::size_t readings = 0;
    for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
        readings += curve.vals.size();
    }
    state.counters["readings"] = double(readings);
    return took;
}

void BM_RefreshLargeControllerDay(benchmark::State& state) {
    refresh_large_controller(state, 1);
}
BENCHMARK(BM_RefreshLargeControllerDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Also as a multiple of one bare filtered scan of the file.
void BM_RefreshLargeControllerWholeRange(benchmark::State& state) {
    const double took = refresh_large_controller(state, 91);
    if (!state.error_occurred()) {
        state.counters["x_bare_scan"] = took / bare_scan_seconds(LARGE + QStringLiteral("-DB.db"));
    }
}
BENCHMARK(BM_RefreshLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(3);

// All 90 days again, over the readings kept from the last refresh: as when the user comes
// back to the whole range, or a note or colour changes.
void BM_RefreshLargeControllerWholeRangeKept(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    for (auto _ : state) {
        refresh_chart();
    }
}
BENCHMARK(BM_RefreshLargeControllerWholeRangeKept)->Unit(benchmark::kMillisecond)->Iterations(3);

// All 90 days again after a look at the last day, as the user goes back to the overview:
// the readings are kept and the whole range's curves drawn before are laid on again.
void BM_WholeRangeAfterDayOfLargeController(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    const double end = double(DEMO_END_TS);
    for (auto _ : state) {
        state.PauseTiming();
        set_filter({"chart", "chart_dt_start"}, end - 24 * 3600 * 1000.0);
        refresh_chart();
        set_filter({"chart", "chart_dt_start"}, end - 91 * 24 * 3600 * 1000.0);
        state.ResumeTiming();
        refresh_chart();
    }
}
BENCHMARK(BM_WholeRangeAfterDayOfLargeController)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ranges of a week to two months anywhere in the 90 days, each new, after the whole range
// was charted: their readings are kept from it, so each view costs its drawing.
void BM_AnyRangeAfterWholeOfLargeController(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    const double day = 24 * 3600 * 1000.0, end = double(DEMO_END_TS);
    // (days before the last reading where the range ends, days long)
    const std::vector<std::pair<int, int>> ranges{{0, 60},  {30, 30}, {45, 14},
                                                  {10, 45}, {70, 7},  {5, 80}};
    std::size_t next = 0;
    double slowest = 0;  // ms
    for (auto _ : state) {
        const auto [back, days] = ranges[next++ % ranges.size()];
        state.PauseTiming();
        set_filter({"chart", "chart_dt_start"}, end - (back + days) * day);
        set_filter({"chart", "chart_dt_end"}, end - back * day);
        state.ResumeTiming();
        QElapsedTimer took;
        took.start();
        refresh_chart();
        slowest = std::max(slowest, double(took.nsecsElapsed()) / 1e6);
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_AnyRangeAfterWholeOfLargeController)->Unit(benchmark::kMillisecond)->Iterations(6);

// The window made wider a step at a time with all 90 days charted, as when its edge is
// dragged: each new size draws the curves anew.
void BM_ResizeWindowOfLargeController(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    QWidget* window = CHART_HANDLE->window();
    const QSize size = window->size();
    int step = 0;
    for (auto _ : state) {
        window->resize(size + QSize(10 * ++step, 0));
        QApplication::processEvents();
    }
    window->resize(size);
}
BENCHMARK(BM_ResizeWindowOfLargeController)->Unit(benchmark::kMillisecond)->Iterations(4);

// Home after a zoom into the last week of the 90-day chart, through the toolbar: the whole
// range's curves drawn before are laid on again.
void BM_HomeAfterZoomOfLargeController(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    ChartToolbar* toolbar = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        toolbar = toolbar ? toolbar : qobject_cast<ChartToolbar*>(w);
    }
    const Limits whole = CHART_HANDLE->get_limits();
    for (auto _ : state) {
        state.PauseTiming();
        set_filter(
            {"chart", "applied_zoom"},
            std::optional<Zoom>(Limits{whole.x_to - 7, whole.x_to, whole.y_from, whole.y_to}));
        refresh_chart();
        state.ResumeTiming();
        emit toolbar->home_clicked();
    }
}
BENCHMARK(BM_HomeAfterZoomOfLargeController)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heat treatment check of all 90 days of 16 curves, as when the check is turned on.
void BM_HtCheckOfLargeControllerWholeRange(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    auto* check = widget<QCheckBox>(QStringLiteral("check_ht_check"));
    for (auto _ : state) {
        check->setChecked(false);
        check->setChecked(true);
    }
    check->setChecked(false);
}
BENCHMARK(BM_HtCheckOfLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(2);

// The cursors turned on over all 90 days of 16 curves: the index of their reading times
// and the first measurements.
void BM_CursorsOnOfLargeControllerWholeRange(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    auto* toggle = widget<QToolButton>(QStringLiteral("btn_chart_cursors"));
    for (auto _ : state) {
        state.PauseTiming();
        toggle->setChecked(false);
        state.ResumeTiming();
        toggle->setChecked(true);
    }
    toggle->setChecked(false);
}
BENCHMARK(BM_CursorsOnOfLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(3);

// A week of 16 curves dragged a day at a time across the 90 days, as the user moves the
// range: each step reads the day the kept readings lack.
void BM_MoveWeekOfLargeController(benchmark::State& state) {
    if (!chart_large_controller(state, 7)) {
        return;
    }
    forget_kept_readings();
    const double day = 24 * 3600 * 1000.0;
    double end = double(DEMO_END_TS) - 83 * day;
    set_filter({"chart", "chart_dt_start"}, end - 7 * day);
    set_filter({"chart", "chart_dt_end"}, end);
    refresh_chart();
    for (auto _ : state) {
        end = end + day > double(DEMO_END_TS) ? double(DEMO_END_TS) - 83 * day : end + day;
        set_filter({"chart", "chart_dt_start"}, end - 7 * day);
        set_filter({"chart", "chart_dt_end"}, end);
        refresh_chart();
    }
}
BENCHMARK(BM_MoveWeekOfLargeController)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two images a chart of all 90 days adds to the report when it is zoomed: the chart's
// and the zoom locator's (drawn here of the unzoomed chart); their time and size.
void BM_ImagesOfLargeControllerWholeRange(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = image_bytes(CHART_HANDLE->get_chart_image()).size() +
                image_bytes(CHART_HANDLE->get_chart_image({45, 30}, 350, true, true)).size();
    }
    state.counters["svg_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ImagesOfLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(2);

// The CSV text of that chart: the export's work before writing the file.
void BM_CsvOfLargeControllerWholeRange(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = std::size_t(make_csv(CURRENT_POINTS_CACHE).size());
    }
    state.counters["csv_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CsvOfLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(2);

// A report of that chart through the window: the chart added, then the report saved as a
// PDF (it carries the chart's readings). Also the longest the window went without the
// progress bar showing or moving, from the click on.
void BM_ReportOfLargeControllerWholeRange(benchmark::State& state) {
    if (!chart_large_controller(state, 91)) {
        return;
    }
    refresh_chart();
    double longest = 0;  // ms
    QElapsedTimer since;
    set_progress_listener([&](const QString&, int) {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    for (auto _ : state) {
        REPORT_SNAPSHOT = ReportSnapshot();
        widget<QLineEdit>(QStringLiteral("lineedit_chart_name"))->setText(QStringLiteral("All"));
        since.start();
        widget<QPushButton>(QStringLiteral("btn_add_chart_to_report"))->click();
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("whole.pdf"));
        QFile::remove(pdf);
        user->expect_file(pdf);
        user->expect_prompt(QStringLiteral("Report \""));
        user->expect_open(pdf);
        since.start();
        widget<QPushButton>(QStringLiteral("btn_generate_report"))->click();
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / 1e6;
    }
    set_progress_listener({});
    state.counters["longest_unshown_ms"] = longest;
}
BENCHMARK(BM_ReportOfLargeControllerWholeRange)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    write_demo_data(dir.path(), DemoOptions{});
    const QString large = QDir(qEnvironmentVariable("QX_BENCH_DIR", QStringLiteral("bench-data")))
                              .absoluteFilePath(QStringLiteral("10.0.0.21-DB.db"));
    if (QFileInfo::exists(large)) {
        QFile::link(large, QDir(dir.path()).filePath(LARGE + QStringLiteral("-DB.db")));
    }
    QDir::setCurrent(dir.path());
    // Summaries of controller files are cached in the temporary folder, not the user's.
    qputenv("XDG_CACHE_HOME", QDir(dir.path()).filePath(QStringLiteral("cache")).toUtf8());
    // Logging every statement to the terminal would be measured too; keep it in a file.
    std::freopen("workspace-bench.log", "w", stdout);
    qx::test::ScriptedUser scripted;
    user = &scripted;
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
