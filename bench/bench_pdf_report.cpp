#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "demo_data.h"
#include "pdf/pdf_report.h"
#include "test_pdf_fixture.h"

// Writing a report of 10 charts of 16 curves over 24 hours (a reading a minute), 3 of them
// zoomed, followed by two certificates of 20 pages: the time of PDFReport and save_file,
// and the size of the file.

using namespace qx;

namespace {

ReportSnapshot big_report() {
    const qx::test::ChartSvgs plain = qx::test::chart_svgs(8, 8, 24 * 60, 60, false);
    const qx::test::ChartSvgs zoomed = qx::test::chart_svgs(8, 8, 24 * 60, 60, true);
    QStringList names;
    QList<bool> zooms;
    for (int i = 1; i <= 10; ++i) {
        names << QStringLiteral("Weld W%1").arg(i);
        zooms << (i % 3 == 0);
    }
    ReportSnapshot s = qx::test::report({}, {}, {{"Inspector", "J. Doe, level II"}});
    for (int i = 0; i < names.size(); ++i) {
        ChartEntry e = qx::test::chart_entry(zooms[i] ? zoomed : plain);
        for (int n = 1; n <= 6; ++n) {
            e.notes.set(QString::number(n), QStringLiteral("Note %1 on weld %2").arg(n).arg(i));
        }
        s.store_chart(names[i], e);
    }
    s.cert_bytes = std::vector<QByteArray>{qx::test::pdf_of_pages("CERT-A", 20),
                                           qx::test::pdf_of_pages("CERT-B", 20)};
    s.attach_bytes = std::vector<QByteArray>{};
    return s;
}

void BM_SaveReportOf10Charts(benchmark::State& state) {
    const ReportSnapshot s = big_report();
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    for (auto _ : state) {
        PDFReport report(s, QStringLiteral("Template 1"));
        report.save_file(path);
    }
    std::size_t svg = 0;
    for (const auto& [name, entry] : s.charts) {
        svg += image_bytes(entry.chart_img).size();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["chart_svg_MB"] = double(svg) / 1e6;
}
BENCHMARK(BM_SaveReportOf10Charts)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The same report with and without the data it carries (snapshot, manifest and readings):
// each chart shows 16 curves over 24 hours of a controller file logged every minute.
// The big report whose charts show 16 curves over the last 24 hours of a controller file
// logged every minute, written into `dir`; with `distinct`, each chart shows another of the
// file's ten days, as the charts of one report usually show other readings.
ReportSnapshot report_with_data(const QTemporaryDir& dir, bool distinct = false) {
    ReportSnapshot s = big_report();
    DemoOptions options;
    options.days = distinct ? 10 : 1;
    options.interval_s = 60;
    options.controllers = 1;
    options.thermocouples = 8;
    write_controller_file(dir.filePath("10.0.0.21-DB.db"), "10.0.0.21", true, options);
    int day = 0;
    for (auto& [name, entry] : s.charts) {
        entry.slave_channels = QStringList{"Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7", "Ch 8"};
        entry.thermocouples =
            QStringList{"TC 1", "TC 2", "TC 3", "TC 4", "TC 5", "TC 6", "TC 7", "TC 8"};
        entry.chart_dt_end = double(DEMO_END_TS) - (distinct ? day++ : 0) * 24 * 3600 * 1000.0;
        entry.chart_dt_start = entry.chart_dt_end - 24 * 3600 * 1000.0;
    }
    return s;
}

void BM_SaveReportOf10ChartsCarryingData(benchmark::State& state) {
    QTemporaryDir dir;
    const ReportSnapshot s = report_with_data(dir, state.range(0) != 0);
    const QString path = dir.filePath("report.pdf");
    auto seconds = [&](const std::optional<QString>& folder) {
        const auto start = std::chrono::steady_clock::now();
        PDFReport report(s, QStringLiteral("Template 1"), folder);
        report.save_file(path);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double without = 0, with = 0;
    for (auto _ : state) {
        without += seconds(std::nullopt);
        with += seconds(dir.path());
    }
    state.counters["without_data_ms"] = without * 1000 / double(state.iterations());
    state.counters["with_data_ms"] = with * 1000 / double(state.iterations());
    state.counters["added_percent"] = (with / without - 1) * 100;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
// 0: the ten charts show the same readings; 1: each shows another day of them.
BENCHMARK(BM_SaveReportOf10ChartsCarryingData)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(10.0);

// Reading, encoding and digesting the readings of those ten charts (230,400 readings).
void BM_ReportDataOf10Charts(benchmark::State& state) {
    QTemporaryDir dir;
    const ReportSnapshot s = report_with_data(dir, state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_report_data(s, dir.path()));
    }
}
BENCHMARK(BM_ReportDataOf10Charts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The chart logs every image it makes; keep that out of the figures.
    std::freopen("/dev/null", "w", stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
