#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <random>

#include "chart/line_chart.h"

using namespace qx;

namespace {

// 24 control channels and 24 thermocouples, a reading every 10 s for a day: a ramp,
// a soak and a cooling with a little noise on every reading.
const CurveMap& big_chart_curves() {
    static const CurveMap curves = [] {
        CurveMap out;
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 0.6);
        const ChartTime start =
            ChartTime::from_wall_clock(QDateTime(QDate(2024, 5, 2), QTime(6, 0), Qt::UTC));
        for (int c = 0; c < 48; ++c) {
            const bool tc = c >= 24;
            const int index = c % 24;
            CurveSeries s;
            s.channel_db_id = index;
            s.label = QStringLiteral("%1 %2").arg(tc ? "TC" : "Ch").arg(index + 1);
            s.color = LineChart::get_default_color(index);
            s.thick = tc ? 1.0 : 1.5;
            if (tc) {
                s.style = LineStyle{0, {3, 1, 1, 1}};
            }
            for (int i = 0; i < 8640; ++i) {
                const double h = std::max(0.0, i / 360.0 - 0.05 * index);
                const double v = h < 5.5   ? 70 + 196 * h
                                 : h < 7.5 ? 1150
                                 : h < 10  ? 1150 - 220 * (h - 7.5)
                                           : 70 + 530 * std::exp(-(h - 10) / 2.5);
                s.dts.push_back(start + std::int64_t(i) * 10 * ChartTime::US_PER_SECOND);
                s.vals.push_back(std::round((v + noise(rng)) * 10) / 10);
            }
            const QString sid = s.label;
            out.set(sid, std::move(s));
        }
        return out;
    }();
    return curves;
}

// Heap in use, mapped blocks included: resident size would hide what freed pages hold.
double heap_mb() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_update_curves(benchmark::State& state) {
    LineChart chart;
    chart.resize(1200, 700);
    const CurveMap& curves = big_chart_curves();
    for (auto _ : state) {
        chart.update_curves(curves);
    }
    state.counters["readings"] = 48 * 8640;
}
BENCHMARK(BM_update_curves)->Unit(benchmark::kMillisecond);

void BM_get_chart_image(benchmark::State& state) {
    LineChart chart;
    chart.resize(1200, 700);
    chart.update_curves(big_chart_curves());
    QByteArray svg;
    for (auto _ : state) {
        svg = chart.get_chart_image();
    }
    state.counters["svg_MB"] = double(svg.size()) / 1e6;
}
BENCHMARK(BM_get_chart_image)->Unit(benchmark::kMillisecond);

// The chart drawn again with 10000 notes in view, as a very busy or a damaged file gives:
// their numbers, or (argument 1) texts of the longest length the chart writes.
void BM_update_with_many_notes(benchmark::State& state) {
    LineChart chart;
    chart.resize(1200, 700);
    const CurveMap& curves = big_chart_curves();
    const ChartTime start = curves.get("Ch 1")->dts.front();
    const bool texts = state.range(0) == 1;
    const QString text(NOTE_MAX_CHARS, QLatin1Char('w'));
    for (auto _ : state) {
        chart.update_curves(curves, std::nullopt, {}, false);
        for (int n = 0; n < 10000; ++n) {
            chart.draw_note(n + 1, n + 1, text,
                            {start + std::int64_t(n) * 8 * ChartTime::US_PER_SECOND,
                             100.0 + n % 1000},
                            texts, QColor(191, 191, 0), false, false);
        }
        chart.redraw();
    }
}
BENCHMARK(BM_update_with_many_notes)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// What one chart of that size holds in memory beyond its input, with an image made.
void BM_chart_memory(benchmark::State& state) {
    const CurveMap& curves = big_chart_curves();
    double grown = 0;
    for (auto _ : state) {
        const double before = heap_mb();
        auto chart = std::make_unique<LineChart>();
        chart->resize(1200, 700);
        chart->update_curves(curves);
        chart->get_chart_image();
        grown = heap_mb() - before;
    }
    state.counters["chart_MB"] = grown;
}
BENCHMARK(BM_chart_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
