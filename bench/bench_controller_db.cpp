#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "demo_data.h"
#include "store/controller_db.h"

// Heap accounting for the memory figure: every allocation of the process, SQLite's and
// Qt's included, goes through these.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> heap_now{0};
std::atomic<long long> heap_peak{0};

void note_allocated(void* p) {
    if (p) {
        const long long now = heap_now += static_cast<long long>(malloc_usable_size(p));
        long long peak = heap_peak.load();
        while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
        }
    }
}

void note_freed(void* p) {
    if (p) {
        heap_now -= static_cast<long long>(malloc_usable_size(p));
    }
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    note_allocated(p);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    note_allocated(p);
    return p;
}
void* realloc(void* old, size_t size) {
    note_freed(old);
    void* p = __libc_realloc(old, size);
    note_allocated(p);
    return p;
}
void free(void* p) {
    note_freed(p);
    __libc_free(p);
}
}

namespace {

// The benchmark file: one controller, 90 days every 30 s on 24 channels and 24
// thermocouples (about 12.4 million readings), written once and kept for later runs.
QString bench_file() {
    const QString dir = qEnvironmentVariable("QX_BENCH_DIR", QStringLiteral("bench-data"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("10.0.0.21-DB.db"));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
        qx::DemoOptions options;
        options.days = 90;
        options.interval_s = 30;
        options.thermocouples = 24;
        qx::write_controller_file(path, QStringLiteral("10.0.0.21"), true, options);
    }
    return path;
}

qx::DB& bench_db() {
    static qx::DB db(bench_file());
    return db;
}

void BM_get_cycles_for_channel(benchmark::State& state) {
    qx::DB& db = bench_db();
    std::size_t cycles = 0;
    for (auto _ : state) {
        cycles = qx::get_cycles_for_channel(db, {}, QStringLiteral("Ch 1")).size();
        benchmark::DoNotOptimize(cycles);
    }
    state.counters["cycles"] = double(cycles);
}

// The refresh after choosing a cycle: a slave search over one day from the start of a
// cycle, for the master, its seven slaves and eight thermocouples.
void BM_readings_one_day_cycle(benchmark::State& state) {
    qx::DB& db = bench_db();
    const auto cycles = qx::get_cycles_for_channel(db, {}, QStringLiteral("Ch 1"));
    const double start = cycles[cycles.size() / 2].start_time;
    const double end = start + 24.0 * 3600 * 1000;
    const std::vector<int> channels{0, 1, 2, 3, 4, 5, 6, 7};
    std::size_t rows = 0;
    double ratio = 0;
    long long result_bytes = 0;
    for (auto _ : state) {
        const long long before = heap_now.load();
        heap_peak = before;
        qx::Rows result = qx::query_readings(db, {}, channels, channels, start, end, true);
        result_bytes = heap_now.load() - before;
        ratio = double(heap_peak.load() - before) / double(std::max(result_bytes, 1LL));
        rows = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = double(rows);
    state.counters["result_MB"] = double(result_bytes) / 1e6;
    state.counters["peak_to_result"] = ratio;
}

}  // namespace

BENCHMARK(BM_get_cycles_for_channel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_readings_one_day_cycle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
