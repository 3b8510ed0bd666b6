/*
 * Checks a report PDF against the controller files in a folder. It reads the embedded report,
 * first confirms that the manifest describes exactly the charts the snapshot shows, then for each
 * chart compares the digest of the readings read now with the digest stored when the report was
 * made, diffing the readings when they differ. Faults that make the whole report uncheckable throw
 * ReportFileError; problems with one chart become that chart's verdict. The exit code is 0 only
 * when every chart matches.
 */
#include "pdf/report_verify.h"

#include <QFileInfo>
#include <algorithm>

#include "report/report_snapshot.h"
#include "store/db.h"
#include "store/local_time.h"

namespace qx {

namespace {

QString time_text(double ts_ms) {
    try {
        // With its offset: the verdict may be read in another time zone than the chart's.
        return local_time_with_offset(ts_ms, "%Y-%m-%d %H:%M:%S");
    } catch (const std::exception&) {
        // Fallback when formatting fails: e.g. 1234 gives "1234 ms", with no decimals.
        return QString::number(ts_ms, 'f', 0) + QStringLiteral(" ms");
    }
}

QString differs_text(const ReadingsDiff& d) {
    // E.g. 3 changed, 0 missing, 2 added gives "differs: 3 readings changed, 0 missing, 2 added".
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
                         const QString& folder, ChartReadingsReader& reader) {
    ChartVerdict v;
    v.name = chart.name;
    v.file = chart.file;
    // A chart unread at generation has no digest; only its text is set, with the reason recorded
    // then.
    if (!chart.sha256) {
        v.text = QStringLiteral(
                     "cannot be checked: its controller data could not be read when "
                     "the report was made (%1)")
                     .arg(chart.unread.value_or(QString()));
        return v;
    }
    const auto made = report.files.find(chart.readings_file);
    // Stored readings absent or not matching their digest mean the report itself is damaged, so
    // the whole check fails rather than this chart.
    if (made == report.files.end() || sha256_hex(made->second) != *chart.sha256) {
        throw ReportFileError(QStringLiteral("the readings stored for the chart \"%1\" are "
                                             "missing or do not match their digest")
                                  .arg(chart.name)
                                  .toStdString());
    }
    // A missing controller file is a verdict for this chart, not an error.
    if (!QFileInfo(chart_file_path(chart, folder)).isFile()) {
        v.kind = ChartVerdict::NotFound;
        v.text = QStringLiteral("controller file not found");
        return v;
    }
    CanonicalReadings now;
    try {
        now = reader.read(chart);
    } catch (const std::exception& e) {
        // A read failure becomes this chart's verdict; the other charts are still checked.
        v.text = QStringLiteral("the controller file cannot be read (%1)").arg(e.what());
        return v;
    }
    // Digests are compared first; the costlier comparison of readings runs only when they differ.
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

bool same_curves(const std::vector<ManifestCurve>& a, const std::vector<ManifestCurve>& b) {
    // The four-iterator form returns false for lists of different lengths; only each curve's type
    // and channel are compared.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ManifestCurve& x, const ManifestCurve& y) {
                          return x.type == y.type && x.channel == y.channel;
                      });
}

bool describes_the_same(const ChartManifest& shown, const ChartManifest& listed) {
    return shown.name == listed.name && shown.controller_id == listed.controller_id &&
           shown.file == listed.file && shown.combined_address == listed.combined_address &&
           same_curves(shown.curves, listed.curves) && shown.start_ms == listed.start_ms &&
           shown.end_ms == listed.end_ms;
}

[[noreturn]] void not_checkable(const QString& why) {
    throw ReportFileError(why.toStdString());
}

// The manifest must describe the charts the report shows, one for one and in order, as
// generation describes them: else the readings checked would not be those drawn, and a
// chart or curve left out of the manifest would never be checked at all.
void check_manifest_is_the_reports(const EmbeddedReport& report) {
    ReportSnapshot shown;
    try {
        read_snapshot_document(report.snapshot_document, shown);
    } catch (const SnapshotError& e) {
        not_checkable(QStringLiteral("its report document is damaged (%1)").arg(e.what()));
    }
    const std::vector<ChartManifest>& listed = report.manifest.charts;
    std::size_t at = 0;
    // Matched by position: with charts A and B shown but only A listed, B gives "leaves out"; with
    // A, B and C listed, C is reported after the loop.
    for (const auto& [name, entry] : shown.charts) {
        if (at == listed.size()) {
            not_checkable(
                QStringLiteral("its manifest leaves out the chart \"%1\" of the report").arg(name));
        }
        if (!describes_the_same(describe_chart(name, entry), listed[at])) {
            not_checkable(QStringLiteral("its manifest does not describe the chart \"%1\" as "
                                         "the report shows it")
                              .arg(name));
        }
        ++at;
    }
    if (at < listed.size()) {
        not_checkable(QStringLiteral("its manifest lists a chart \"%1\" the report does not show")
                          .arg(listed[at].name));
    }
}

Verification verify_embedded(const EmbeddedReport& report, const QString& folder,
                             const std::function<void(int done, int total)>& progress) {
    // Runs before any controller file is read, so a mismatched manifest fails at once.
    check_manifest_is_the_reports(report);
    Verification out;
    out.program_version = report.manifest.program_version;
    const int total = int(report.manifest.charts.size());
    if (progress) {
        progress(0, total);
    }
    // One reader serves every chart of the report.
    ChartReadingsReader reader(folder);
    for (const ChartManifest& chart : report.manifest.charts) {
        out.charts.push_back(check_chart(chart, report, folder, reader));
        if (progress) {
            progress(int(out.charts.size()), total);
        }
    }
    return out;
}

}  // namespace

int Verification::exit_code() const {
    for (const ChartVerdict& v : charts) {
        // Anything but Matches, not-found and unreadable charts included, fails; a report with no
        // charts gives 0.
        if (v.kind != ChartVerdict::Matches) {
            return 1;
        }
    }
    return 0;
}

Verification verify_report(const QByteArray& pdf_bytes, const QString& folder,
                           const std::function<void(int done, int total)>& progress) {
    return verify_embedded(read_embedded_report(pdf_bytes), folder, progress);
}

Verification verify_report_at(const QString& path, const QString& folder,
                              const std::function<void(int done, int total)>& progress) {
    return verify_embedded(read_embedded_report_at(path), folder, progress);
}

QString verdict_line(const ChartVerdict& verdict) {
    // E.g. Chart "Oven" (oven.dat): matches the controller data.
    return QStringLiteral("Chart \"%1\" (%2): %3").arg(verdict.name, verdict.file, verdict.text);
}

}  // namespace qx
