#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "report/ht_check.h"

using namespace qx;

namespace {

// 24 control channels and 24 thermocouples, a reading every 10 s for a day: a ramp,
// a soak and a cooling with a little noise on every reading.
const std::vector<HtCurve>& day_of_48_curves() {
    static const std::vector<HtCurve> curves = [] {
        std::vector<HtCurve> out;
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 0.6);
        const double start_ms = 1714629600000.0;
        for (int c = 0; c < 48; ++c) {
            const bool tc = c >= 24;
            const int index = c % 24;
            HtCurve s;
            s.sid = QStringLiteral("%1 %2").arg(tc ? "TC" : "Ch").arg(index + 1);
            s.label = s.sid;
            s.control = !tc;
            for (int i = 0; i < 8640; ++i) {
                const double h = std::max(0.0, i / 360.0 - 0.05 * index);
                const double v = h < 5.5   ? 70 + 196 * h
                                 : h < 7.5 ? 1150
                                 : h < 10  ? 1150 - 220 * (h - 7.5)
                                           : 70 + 530 * std::exp(-(h - 10) / 2.5);
                s.ts_ms.push_back(start_ms + i * 10000.0);
                s.vals.push_back(std::round((v + noise(rng)) * 10) / 10);
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return curves;
}

// The check reruns on every refresh while it is on: 48 curves of 8,640 readings.
void BM_ht_check_48_curves(benchmark::State& state) {
    const std::vector<HtCurve>& curves = day_of_48_curves();
    const HtProcedure procedure = ht_preset_ucs56_p1(1.5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ht_check(curves, procedure));
    }
}
BENCHMARK(BM_ht_check_48_curves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
