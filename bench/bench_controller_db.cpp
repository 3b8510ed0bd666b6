#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "demo_data.h"
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/report_files.h"
#include "pdf/report_verify.h"
#include "store/controller_db.h"
#include "store/kept_summaries.h"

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

QString bench_dir() {
    const QString dir = qEnvironmentVariable("QX_BENCH_DIR", QStringLiteral("bench-data"));
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

qx::DemoOptions ninety_days() {
    qx::DemoOptions options;
    options.days = 90;
    options.interval_s = 30;
    options.thermocouples = 24;
    return options;
}

// The benchmark file: one controller, 90 days every 30 s on 24 channels and 24
// thermocouples (about 12.4 million readings), written once and kept for later runs.
QString bench_file() {
    const QString path = QDir(bench_dir()).filePath(QStringLiteral("10.0.0.21-DB.db"));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
        qx::write_controller_file(path, QStringLiteral("10.0.0.21"), true, ninety_days());
    }
    return path;
}

// The combined database of two such controllers (about 24.9 million readings).
QString combined_file() {
    const QString dir = QDir(bench_dir()).filePath(QStringLiteral("combined"));
    const QString path = QDir(dir).filePath(qx::COMBINED_DB_FILE);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
        qx::DemoOptions options = ninety_days();
        options.controllers = 2;
        qx::write_demo_data(dir, options);
    }
    return path;
}

qx::DB& bench_db() {
    static qx::DB db(bench_file());
    return db;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One bare filtered scan of point: the readings of one control channel (of one controller
// in the combined file), as the figures below are compared with. Best of three.
double bare_scan_seconds(const QString& path, bool combined, int times = 3) {
    qx::DB db(path);
    double best = 1e9;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        long long rows = 0;
        qx::Values values{std::int64_t{0}};
        if (combined) {
            values.emplace_back(std::int64_t{qx::ip_to_decimal(QStringLiteral("10.0.0.31"))});
        }
        db.scan_number_rows(QStringLiteral("SELECT time, is_running FROM point WHERE type = 0"
                                           " AND channel = ?%1")
                                .arg(combined ? QStringLiteral(" AND ip = ?") : QString()),
                            values, [&](const std::vector<std::optional<double>>&) {
                                ++rows;
                                return true;
                            });
        benchmark::DoNotOptimize(rows);
        best = std::min(best, seconds_since(start));
    }
    return best;
}

double bare_scan(bool combined) {
    if (combined) {
        static const double both = bare_scan_seconds(combined_file(), true);
        return both;
    }
    static const double single = bare_scan_seconds(bench_file(), false);
    return single;
}

// What choosing a controller or master channel asks of the file until the newest cycle is
// drawn: the heat cycles, then the refresh's readings (master, seven slaves and eight
// thermocouples with the slave search), channel names and notes over the newest cycle.
std::size_t choose(qx::DB& db, const qx::ControllerScope& scope, const QString& master) {
    const auto cycles = qx::get_cycles_for_channel(db, scope, master);
    if (cycles.empty()) {
        return 0;
    }
    const qx::HeatCycle& newest = cycles.back();
    const std::vector<int> channels{0, 1, 2, 3, 4, 5, 6, 7};
    const qx::Rows readings =
        qx::query_readings(db, scope, channels, channels, newest.start_time, newest.end_time, true);
    qx::query_channel_names(db, scope, newest.start_time, newest.end_time);
    qx::query_notes(db, scope, channels, newest.start_time, newest.end_time);
    return readings.size();
}

void forget_everything() {
    qx::forget_kept_summaries();
    QDir(qx::summary_cache_folder()).removeRecursively();
}

// Runs `timed` once per iteration with `untimed` before it, and reports the time as a
// multiple of one bare scan of the same file.
template <class Untimed, class Timed>
void measure(benchmark::State& state, bool combined, Untimed untimed, Timed timed) {
    const double bare = bare_scan(combined);
    double total = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        untimed();
        const auto start = std::chrono::steady_clock::now();
        rows = timed();
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        total += took;
    }
    state.counters["rows"] = double(rows);
    state.counters["bare_scan_ms"] = bare * 1000;
    state.counters["x_bare_scan"] = total / double(state.iterations()) / bare;
}

void BM_bare_filtered_scan(benchmark::State& state) {
    measure(
        state, false, [] {},
        [] {
            bare_scan_seconds(bench_file(), false, 1);
            return std::size_t(0);
        });
}

// The first choice of the controller: the whole file is read once.
void BM_first_choice(benchmark::State& state) {
    std::unique_ptr<qx::DB> db;
    measure(
        state, false,
        [&] {
            db.reset();
            forget_everything();
            db = std::make_unique<qx::DB>(bench_file());
        },
        [&] { return choose(*db, {}, QStringLiteral("Ch 1")); });
    // What a pass leaves behind on the heap: the kept summary (and the few pages the
    // connection read for its checks).
    db.reset();
    forget_everything();
    qx::DB fresh(bench_file());
    const long long before = heap_now.load();
    const qx::ReadingsSummary* summary = qx::readings_summary(fresh);
    state.counters["kept_KB"] = double(heap_now.load() - before) / 1024;
    state.counters["summary_KB"] = double(summary->memory_bytes()) / 1024;
}

void BM_master_channel_change(benchmark::State& state) {
    qx::DB db(bench_file());
    choose(db, {}, QStringLiteral("Ch 1"));
    int channel = 0;
    measure(
        state, false, [] {},
        [&] {
            channel = channel % 24 + 1;
            return choose(db, {}, QStringLiteral("Ch %1").arg(channel));
        });
}

void BM_second_choice(benchmark::State& state) {
    choose(bench_db(), {}, QStringLiteral("Ch 1"));
    measure(
        state, false, [] {},
        [] {
            qx::DB db(bench_file());
            return choose(db, {}, QStringLiteral("Ch 1"));
        });
}

// A choice after a restart: nothing in memory, the cached summary on disk.
void BM_choice_after_restart(benchmark::State& state) {
    choose(bench_db(), {}, QStringLiteral("Ch 1"));
    measure(
        state, false, [] { qx::forget_kept_summaries(); },
        [] {
            qx::DB db(bench_file());
            return choose(db, {}, QStringLiteral("Ch 1"));
        });
}

// 10,000 readings logged since the last choice (a copy of the file, which grows).
void BM_choice_after_10000_rows_appended(benchmark::State& state) {
    const QString copy = QDir(bench_dir()).filePath(QStringLiteral("appended/10.0.0.21-DB.db"));
    QDir().mkpath(QFileInfo(copy).path());
    QFile::remove(copy);
    QFile::copy(bench_file(), copy);
    {
        qx::DB db(copy);
        choose(db, {}, QStringLiteral("Ch 1"));
    }
    double next = double(qx::DEMO_END_TS);
    measure(
        state, false,
        [&] {
            qx::DB db(copy);
            db.transaction([&] {
                for (int i = 0; i < 10000; ++i, next += 1250) {
                    // Ch 1 runs for the first half of the rows: a cycle that ends in them.
                    qx::insert_reading(db, i % 24, 0, 900, next, i < 5000 ? 1 : 0);
                }
            });
        },
        [&] {
            qx::DB db(copy);
            return choose(db, {}, QStringLiteral("Ch 1"));
        });
}

// Choosing "QuellixDB": the addresses for the prompt, then the first controller.
void BM_combined_first_choice(benchmark::State& state) {
    const qx::ControllerScope scope{true, qx::ip_to_decimal(QStringLiteral("10.0.0.31"))};
    measure(
        state, true, [] { forget_everything(); },
        [&] {
            {
                qx::DB prompt(combined_file());
                benchmark::DoNotOptimize(qx::query_controller_addresses(prompt));
            }
            qx::DB db(combined_file());
            qx::query_serial_number(db, scope);
            return choose(db, scope, QStringLiteral("Ch 1"));
        });
}

void BM_combined_master_channel_change(benchmark::State& state) {
    const qx::ControllerScope scope{true, qx::ip_to_decimal(QStringLiteral("10.0.0.31"))};
    qx::DB db(combined_file());
    choose(db, scope, QStringLiteral("Ch 1"));
    int channel = 0;
    measure(
        state, true, [] {},
        [&] {
            channel = channel % 24 + 1;
            return choose(db, scope, QStringLiteral("Ch %1").arg(channel));
        });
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

// The same cycles by the query in time order, as every choice computed them before.
void BM_cycles_in_time_order(benchmark::State& state) {
    qx::DB& db = bench_db();
    std::size_t cycles = 0;
    for (auto _ : state) {
        cycles = qx::detect_cycles_in_time_order(db, {}, QStringLiteral("Ch 1")).cycles.size();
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

// A report of ten charts, each a heat cycle of Ch 1 with seven slaves and eight
// thermocouples, as a PDF that carries only its data (the pages play no part in checking).
QByteArray ten_chart_report(const QString& folder) {
    qx::DB db(bench_file());
    const auto cycles = qx::get_cycles_for_channel(db, {}, QStringLiteral("Ch 1"));
    qx::ReportSnapshot report;
    for (int i = 0; i < 10; ++i) {
        const qx::HeatCycle& cycle = cycles[cycles.size() - 1 - std::size_t(i) * 3];
        qx::ChartEntry e;
        e.master_channel = QStringLiteral("Ch 1");
        e.slave_channels = QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"};
        e.thermocouples = QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"};
        e.chart_dt_start = cycle.start_time;
        e.chart_dt_end = cycle.end_time;
        e.controller_id = QStringLiteral("10.0.0.21");
        e.chart_img = QByteArray();
        report.store_chart(QStringLiteral("Weld %1").arg(i + 1), e);
    }
    report.controller_id = QStringLiteral("10.0.0.21");
    QPDF pdf;
    pdf.emptyPDF();
    qx::embed_report_files(
        pdf, qx::pack_report_files(
                 qx::make_report_data(report, folder),
                 qx::pack_file(qx::SNAPSHOT_FILE, qx::write_snapshot_document(report))));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<int>(buffer->getSize()));
}

// Checking that report against the file on a machine that never read it (nothing kept in
// memory or cached), as an auditor would.
void BM_verify_ten_chart_report(benchmark::State& state) {
    const QString folder = QFileInfo(bench_file()).path();
    const QByteArray pdf = ten_chart_report(folder);
    std::size_t readings = 0;
    measure(
        state, false, [] { forget_everything(); },
        [&] {
            const qx::Verification result = qx::verify_report(pdf, folder);
            if (result.exit_code() != 0) {
                state.SkipWithError("the report does not match");
            }
            return result.charts.size();
        });
    for (const qx::ChartManifest& chart : qx::read_embedded_report(pdf).manifest.charts) {
        readings += std::size_t(chart.readings.value_or(0));
    }
    state.counters["readings"] = double(readings);
    state.counters["pdf_MB"] = double(pdf.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_verify_ten_chart_report)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_bare_filtered_scan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_first_choice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_master_channel_change)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_second_choice)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_choice_after_restart)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_choice_after_10000_rows_appended)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_combined_first_choice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_combined_master_channel_change)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);
BENCHMARK(BM_get_cycles_for_channel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_cycles_in_time_order)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_readings_one_day_cycle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // Summaries are cached beside the benchmark files, never in the user's cache.
    qputenv("XDG_CACHE_HOME", QDir(bench_dir()).filePath(QStringLiteral("cache")).toUtf8());
    // Logging every statement to the terminal would be measured too.
    std::freopen("controller-db-bench.log", "w", stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
