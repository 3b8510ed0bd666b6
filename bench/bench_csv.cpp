/*
 * Builds sixteen curves once, then times turning them into CSV text and writing it to one file in
 * a temporary folder, reporting the size of the last CSV made.
 */
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/csv_export.h"
#include "store/local_time.h"

// The CSV of a day of 16 curves read every 30 seconds, made and written as the export does.

using namespace qx;

namespace {

CurveMap day_of_16_curves() {
    CurveMap curves;
    // The 2,880 readings 30 s apart span 2,880 × 30,000 = 86,400,000 ms, one day back from the end
    // value.
    const double start = 1730851200000.0 - 86400000.0;
    for (int c = 0; c < 16; ++c) {
        CurveSeries curve;
        curve.label = QStringLiteral("Zone %1").arg(c + 1);
        for (int i = 0; i < 2880; ++i) {
            const double ts = start + i * 30000.0;
            curve.dts.push_back(get_localdt_from_ts(ts));
            curve.dts_ORIG.push_back(ts);
            // Values repeat every 97 readings, from 800 + c up to 800 + c + 24.
            curve.vals.push_back(800.0 + c + i % 97 * 0.25);
            curve.integral.push_back(false);
        }
        // Keys run Ch 1–8 for the first eight curves and TC 1–8 after, while labels stay Zone
        // 1–16.
        curves.set(QStringLiteral("%1 %2").arg(c < 8 ? "Ch" : "TC").arg(c % 8 + 1), curve);
    }
    return curves;
}

void BM_CsvOfDayOf16CurvesAt30s(benchmark::State& state) {
    // Runs before day_of_16_curves, which converts every timestamp with get_localdt_from_ts.
    init_local_time();
    const CurveMap curves = day_of_16_curves();
    QTemporaryDir dir;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray csv = make_csv(curves);
        // The same path every iteration, so each write replaces the last file.
        write_file_atomically(dir.filePath(QStringLiteral("out.csv")), csv);
        bytes = std::size_t(csv.size());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CsvOfDayOf16CurvesAt30s)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
