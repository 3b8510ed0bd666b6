#include "pdf/report_verify.h"

#include <QFileInfo>

#include "store/db.h"
#include "store/local_time.h"

namespace qx {

namespace {

QString time_text(double ts_ms) {
    try {
        return get_localdt_from_ts(ts_ms).format("%Y-%m-%d %H:%M:%S");
    } catch (const std::exception&) {
        return QString::number(ts_ms, 'f', 0) + QStringLiteral(" ms");
    }
}

QString differs_text(const ReadingsDiff& d) {
    QString text = QStringLiteral("differs: %1 readings changed, %2 missing, %3 added")
                       .arg(d.changed)
                       .arg(d.missing)
                       .arg(d.added);
    if (d.first_time) {
        text += QStringLiteral(" (first difference at %1)").arg(time_text(*d.first_time));
    }
    return text;
}

ChartVerdict check_chart(const ChartManifest& chart, const EmbeddedReport& report,
                         const QString& folder) {
    ChartVerdict v;
    v.name = chart.name;
    v.file = chart.file;
    if (!chart.sha256) {
        v.text = QStringLiteral(
                     "cannot be checked: its controller data could not be read when "
                     "the report was made (%1)")
                     .arg(chart.unread.value_or(QString()));
        return v;
    }
    const auto made = report.files.find(chart.readings_file);
    if (made == report.files.end() || sha256_hex(made->second) != *chart.sha256) {
        throw ReportFileError(QStringLiteral("the readings stored for the chart \"%1\" are "
                                             "missing or do not match their digest")
                                  .arg(chart.name)
                                  .toStdString());
    }
    if (!QFileInfo(chart_file_path(chart, folder)).isFile()) {
        v.kind = ChartVerdict::NotFound;
        v.text = QStringLiteral("controller file not found");
        return v;
    }
    CanonicalReadings now;
    try {
        now = read_chart_readings(chart, folder);
    } catch (const std::exception& e) {
        v.text = QStringLiteral("the controller file cannot be read (%1)").arg(e.what());
        return v;
    }
    if (sha256_hex(now.bytes) == *chart.sha256) {
        v.kind = ChartVerdict::Matches;
        v.text = QStringLiteral("matches the controller data");
        return v;
    }
    v.kind = ChartVerdict::Differs;
    v.diff = compare_readings(made->second, now.bytes);
    v.text = differs_text(v.diff);
    return v;
}

}  // namespace

int Verification::exit_code() const {
    for (const ChartVerdict& v : charts) {
        if (v.kind != ChartVerdict::Matches) {
            return 1;
        }
    }
    return 0;
}

Verification verify_report(const QByteArray& pdf_bytes, const QString& folder,
                           const std::function<void(int done, int total)>& progress) {
    const EmbeddedReport report = read_embedded_report(pdf_bytes);
    Verification out;
    out.program_version = report.manifest.program_version;
    const int total = int(report.manifest.charts.size());
    if (progress) {
        progress(0, total);
    }
    for (const ChartManifest& chart : report.manifest.charts) {
        out.charts.push_back(check_chart(chart, report, folder));
        if (progress) {
            progress(int(out.charts.size()), total);
        }
    }
    return out;
}

QString verdict_line(const ChartVerdict& verdict) {
    return QStringLiteral("Chart \"%1\" (%2): %3").arg(verdict.name, verdict.file, verdict.text);
}

}  // namespace qx
