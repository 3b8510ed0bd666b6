#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <iostream>

#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "demo_data.h"
#include "report/measurements.h"
#include "support/app_fixture.h"

// Dragging a measuring cursor through the real window, offscreen, over 16 curves of 8,640
// readings each (six days logged every minute): every move snaps, measures all curves,
// moves the line and its label, fills the table and paints. One frame is 16 ms.

using namespace qx;

namespace {

constexpr double DAY_MS = 24 * 3600 * 1000.0;

void draw_six_days_of_16_curves() {
    widget<QComboBox>(QStringLiteral("combo_controller_id"))->setCurrentText("10.0.0.21");
    const double end = double(DEMO_END_TS);
    set_filter({"chart", "master_channel"}, QStringLiteral("Ch 1"));
    set_filter({"chart", "slave_channels"},
               QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"});
    set_filter({"chart", "thermocouples"},
               QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"});
    set_filter({"chart", "applied_zoom"}, std::optional<Zoom>());
    set_filter({"chart", "chart_dt_start"}, end - 6 * DAY_MS + 60000);
    set_filter({"chart", "chart_dt_end"}, end);
    refresh_chart();
    if (!widget<QToolButton>(QStringLiteral("btn_chart_cursors"))->isChecked()) {
        widget<QToolButton>(QStringLiteral("btn_chart_cursors"))->click();
    }
    QApplication::processEvents();
}

void send(QEvent::Type type, double x) {
    const QPointF at(x, CHART_HANDLE->axisRect()->rect().center().y());
    QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(CHART_HANDLE, &event);
}

void BM_DragCursorOver16Curves(benchmark::State& state) {
    draw_six_days_of_16_curves();
    const QRect plot = CHART_HANDLE->axisRect()->rect();
    const double from = plot.left() + plot.width() * 0.3;
    send(QEvent::MouseButtonPress, from);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over a third of the plot, a few pixels a move.
        const int k = step++ % 200;
        send(QEvent::MouseMove, from + 2.0 * (k < 100 ? k : 200 - k));
        QApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, from);
    std::size_t readings = 0;
    for (const auto& [sid, curve] : CURRENT_POINTS_CACHE) {
        readings += curve.vals.size();
    }
    state.counters["curves"] = double(CHART_HANDLE->curve_handles.size());
    state.counters["readings"] = double(readings);
}
BENCHMARK(BM_DragCursorOver16Curves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The measurements alone, for comparison.
void BM_Measure16Curves(benchmark::State& state) {
    draw_six_days_of_16_curves();
    const std::vector<double> times = reading_times(CURRENT_POINTS_CACHE);
    const CursorTimes span{times.at(times.size() / 4), times.at(times.size() * 3 / 4)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(measure(CURRENT_POINTS_CACHE, span, 800));
    }
}
BENCHMARK(BM_Measure16Curves)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    write_demo_data(dir.path(), DemoOptions{});
    QDir::setCurrent(dir.path());
    // Logging every statement to the terminal would be measured too; keep it in a file.
    std::freopen("cursors-bench.log", "w", stdout);
    qx::test::ScriptedUser user;
    qx::test::start_app();
    WINDOW->resize(1366, 768);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    qx::test::stop_app();
    return 0;
}
