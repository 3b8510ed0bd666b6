#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/report_snapshot.h"
#include "store/value.h"

namespace qx {

class DB;

// What a generated PDF carries beside its pages so that its charts can be checked against
// the controller files: the manifest (what each chart shows and a digest of its readings)
// and, per chart, its readings in the canonical form the digest is taken over.
//
// Canonical form 1. A reading is the four values type, channel, time and value of its row
// in point, each written as one tag byte and its content: 0x00 null; 0x01 integer, 8 bytes
// big-endian two's complement; 0x02 real, 8 bytes IEEE 754 big-endian; 0x03 text, its
// UTF-8 length in 4 bytes big-endian and the UTF-8 bytes; 0x04 blob, likewise. The
// readings of a chart are those records sorted as byte strings, joined; the digest is the
// SHA-256 of that. A value is taken as SQLite stored it, so a damaged reading counts too.
constexpr int DIGEST_FORM = 1;
inline const QString MANIFEST_KIND = QStringLiteral("quellix-report-manifest");
inline const QString MANIFEST_FILE = QStringLiteral("report-manifest.json");
inline const QString SNAPSHOT_FILE = QStringLiteral("report-snapshot.json");

// A manifest that cannot be used: not one of ours, damaged, or of a newer form.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ManifestCurve {
    QString curve;  // "Ch 3", "TC 1"
    int channel = 0;
    int type = 0;  // 0 control channel, 4 thermocouple
    QString label;
};

struct ChartManifest {
    QString name;
    QString controller_id;
    std::optional<QString> serial;
    std::optional<QString> combined_address;  // the address inside the combined file
    QString file;                             // the controller file's name
    std::vector<ManifestCurve> curves;
    double start_ms = 0;
    double end_ms = 0;
    // The largest row id of the readings the chart was drawn from (none: every row of the
    // range, for a chart stored without it).
    std::optional<std::int64_t> to_row_id;
    // None when the readings could not be read when the report was made; `unread` says why.
    std::optional<std::int64_t> readings;
    std::optional<QString> sha256;
    QString readings_file;
    std::optional<QString> unread;
};

struct Manifest {
    int digest_form = DIGEST_FORM;
    QString program_version;
    std::vector<ChartManifest> charts;
};

// The most the readings a report carries may take together in the canonical form: a
// report of 16 curves read every minute for 90 days carries about 75 MB. Whatever a
// report carries can be read back within it.
constexpr std::int64_t MAX_READINGS_BYTES = 1000 * 1000 * 1000;
// The bound in force: MAX_READINGS_BYTES, or a smaller one a test sets (which returns the
// one before).
std::int64_t max_readings_bytes();
std::int64_t set_max_readings_bytes(std::int64_t bytes);
// Why a chart's readings were not read: they would take the report past the bound.
QString readings_too_long();

// A chart's readings as the canonical form holds them.
struct CanonicalReadings {
    QByteArray bytes;
    std::int64_t count = 0;
};

// Builds the canonical form of readings added one by one, in any order.
class CanonicalWriter {
public:
    void add(const Value& type, const Value& channel, const Value& time, const Value& value);
    // The records sorted and joined; the writer is empty again afterwards.
    CanonicalReadings finish();
    // The bytes of the records added so far.
    std::int64_t size() const { return size_; }

private:
    struct Run {
        std::string bytes;
        std::vector<std::size_t> starts;
        bool sorted = true;
    };
    std::map<std::string, Run> runs_;  // by the encoded type and channel
    Run* last_ = nullptr;
    std::string last_key_, key_;
    std::int64_t count_ = 0;
    std::int64_t size_ = 0;
};

QString sha256_hex(const QByteArray& bytes);

// The controller file of a chart in `folder`, the curves it shows, and its readings read
// from that file (opened for reading only). read_chart_readings throws DatabaseError when
// the file is missing, damaged or locked.
ChartManifest describe_chart(const QString& name, const ChartEntry& entry);
QString chart_file_path(const ChartManifest& chart, const QString& folder);
CanonicalReadings read_chart_readings(const ChartManifest& chart, const QString& folder);
// Reads charts' readings one after another as read_chart_readings does, opening each
// controller file once, so that its row order is worked out once for all of its charts.
class ChartReadingsReader {
public:
    explicit ChartReadingsReader(const QString& folder) : folder_(folder) {}
    CanonicalReadings read(const ChartManifest& chart);
    // The chart's controller file, opened and checked at its first chart.
    std::shared_ptr<DB> file_of(const ChartManifest& chart);

private:
    QString folder_;
    std::map<QString, std::shared_ptr<DB>> opened_;
};

// The manifest of a completed report and the canonical readings of each chart (empty for a
// chart whose file could not be read), reading the controller files in `folder`.
struct ReportData {
    Manifest manifest;
    std::vector<QByteArray> readings;
};
ReportData make_report_data(const ReportSnapshot& report, const QString& folder);
// The same in two steps: this call opens the files (on the GUI thread, as it asks the kept
// summaries); the function it returns reads, encodes and digests, and may run on another
// thread, once. It tells each chart as soon as its digest is known.
using ChartRead = std::function<void(const ChartManifest&)>;
std::function<ReportData(const ChartRead&)> prepare_report_data(const ReportSnapshot& report,
                                                                const QString& folder);

QByteArray write_manifest(const Manifest& manifest);
// Throws ManifestError: not a manifest of this tool, damaged, or of a newer digest form.
Manifest read_manifest(const QByteArray& text);

// How a chart's readings now differ from those it was made from, matched by type, channel
// and time: a reading with another value is changed, one no longer there missing, a new one
// added. first_time is the earliest time among the differences.
struct ReadingsDiff {
    std::int64_t changed = 0;
    std::int64_t missing = 0;
    std::int64_t added = 0;
    std::optional<double> first_time;
    bool same() const { return changed == 0 && missing == 0 && added == 0; }
};
// Throws ManifestError when `made` is not in the canonical form.
ReadingsDiff compare_readings(const QByteArray& made, const QByteArray& now);

}  // namespace qx
