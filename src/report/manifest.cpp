/*
 * Builds and checks a report's manifest of chart readings. describe_chart turns a stored chart
 * entry into the file, curves and time range to read. prepare_report_data opens each controller
 * file once, groups the charts whose readings_key match, and returns a function that scans each
 * distinct chart's readings into a canonical byte stream through CanonicalWriter, digests it with
 * SHA-256 and shares the result with the charts alike. write_manifest and read_manifest keep the
 * manifest as JSON, and compare_readings walks two canonical streams record by record, counting
 * readings missing, added or changed since the report was made.
 */
#include "report/manifest.h"

#include <QDir>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "report/snapshot_json.h"
#include "store/controller_db.h"
#include "store/version.h"

namespace qx {

namespace {
// The bound that max_readings_bytes reports, and that scan_chart_readings and prepare_report_data
// budget against. set_max_readings_bytes swaps in a new bound and returns the old one, so a caller
// can put it back.
std::int64_t readings_bound = MAX_READINGS_BYTES;
}  // namespace

std::int64_t max_readings_bytes() {
    return readings_bound;
}

std::int64_t set_max_readings_bytes(std::int64_t bytes) {
    return std::exchange(readings_bound, bytes);
}

// The bound is shown in decimal megabytes to four significant figures; for example, 268435456
// bytes reads as "268.4 MB".
QString readings_too_long() {
    return QStringLiteral("its readings take more than the %1 MB a report can carry in all")
        .arg(double(readings_bound) / 1e6, 0, 'g', 4);
}

namespace {

using json = nlohmann::ordered_json;

// Each encoded value starts with one of these tag bytes. The tags are written into the bytes that
// are digested, so changing a number changes every digest.
enum Tag : char { NUL = 0, INTEGER = 1, REAL = 2, TEXT = 3, BLOB = 4 };

void put_u32(std::string& out, std::uint32_t n) {
    char b[4];
    qToBigEndian(quint32(n), b);
    out.append(b, 4);
}

// Each value is written as a tag byte and then its payload. Integers and reals take 8 big-endian
// bytes. Text takes its UTF-8 bytes and a blob its raw bytes, each after a 4-byte big-endian
// length. Any other alternative of Value becomes a bare NUL tag.
void put_value(std::string& out, const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        char b[8];
        qToBigEndian(quint64(*i), b);
        out += char(INTEGER);
        out.append(b, 8);
    } else if (const auto* d = std::get_if<double>(&v)) {
        quint64 bits;
        std::memcpy(&bits, d, 8);
        char b[8];
        qToBigEndian(bits, b);
        out += char(REAL);
        out.append(b, 8);
    } else if (const auto* t = std::get_if<QString>(&v)) {
        const QByteArray utf8 = t->toUtf8();
        out += char(TEXT);
        put_u32(out, std::uint32_t(utf8.size()));
        out.append(utf8.constData(), std::size_t(utf8.size()));
    } else if (const auto* b = std::get_if<QByteArray>(&v)) {
        out += char(BLOB);
        put_u32(out, std::uint32_t(b->size()));
        out.append(b->constData(), std::size_t(b->size()));
    } else {
        out += char(NUL);
    }
}

// One record of a canonical stream: where it lies, how long its key (type, channel and
// time) is, and the time as a number when it is one.
struct Parsed {
    std::string_view record;
    // The key covers the type, channel and time values, so two records with equal keys are
    // readings of one curve at one time.
    std::size_t key_size = 0;
    // Set only when the time value is tagged INTEGER or REAL.
    std::optional<double> time;
    std::string_view key() const { return record.substr(0, key_size); }
};

// Throws a ManifestError that says why the stream is damaged. It is marked noreturn, so
// skip_value's default case needs no return.
[[noreturn]] void damaged(const QString& why) {
    throw ManifestError(QStringLiteral("the readings stored in the report are damaged (%1)")
                            .arg(why)
                            .toStdString());
}

// Reads one value at `at`, returning its end; `number` gets it when it is numeric.
std::size_t skip_value(std::string_view s, std::size_t at, std::optional<double>* number) {
    if (at >= s.size()) {
        damaged(QStringLiteral("cut short"));
    }
    const char tag = s[at];
    auto need = [&](std::size_t n) {
        // Compares the bytes left after the tag with n, rather than computing at + 1 + n. This
        // keeps a huge length read from the stream from wrapping around. Since at < s.size(), the
        // subtraction cannot underflow.
        if (s.size() - at - 1 < n) {
            damaged(QStringLiteral("cut short"));
        }
    };
    switch (tag) {
        case NUL:
            return at + 1;
        case INTEGER:
        case REAL: {
            need(8);
            if (number) {
                // The 8 bytes after the tag are read big-endian. For an INTEGER they are taken as
                // signed and then converted to double; for example, bytes ending 00 3C with zeros
                // before give 60.
                const quint64 bits = qFromBigEndian<quint64>(s.data() + at + 1);
                if (tag == INTEGER) {
                    *number = double(std::int64_t(bits));
                } else {
                    double d;
                    std::memcpy(&d, &bits, 8);
                    *number = d;
                }
            }
            return at + 9;
        }
        case TEXT:
        case BLOB: {
            need(4);
            const std::size_t n = qFromBigEndian<quint32>(s.data() + at + 1);
            // After its 4-byte length, the value's n bytes must also be present. The value then
            // ends 5 + n bytes after the tag.
            need(4 + n);
            return at + 5 + n;
        }
        default:
            // A tag the encoder never writes makes the stream unreadable, and damaged throws.
            damaged(QStringLiteral("unknown value tag %1").arg(int(tag)));
    }
}

// The records of a canonical stream one after another, their order checked as they come:
// two streams are compared a record at a time, whatever their length.
class RecordCursor {
public:
    // The first record is read at once, so valid() is false from the start for an empty stream.
    explicit RecordCursor(const QByteArray& bytes)
        : s_(bytes.constData(), std::size_t(bytes.size())) {
        next();
    }
    bool valid() const { return valid_; }
    const Parsed& operator*() const { return current_; }
    const Parsed* operator->() const { return &current_; }
    // Each record is four values: type, channel, time and value, and the key spans the first
    // three. A record that sorts bytewise before the one before it rejects the stream. Equal
    // records pass, so duplicate readings are kept.
    void next() {
        if (at_ >= s_.size()) {
            valid_ = false;
            return;
        }
        Parsed p;
        std::size_t end = skip_value(s_, at_, nullptr);
        end = skip_value(s_, end, nullptr);
        end = skip_value(s_, end, &p.time);
        p.key_size = end - at_;
        end = skip_value(s_, end, nullptr);
        p.record = s_.substr(at_, end - at_);
        // valid_ becomes true only after a record has been read, so the first record is not
        // compared.
        if (valid_ && p.record < current_.record) {
            damaged(QStringLiteral("not in canonical order"));
        }
        current_ = p;
        valid_ = true;
        at_ = end;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
    Parsed current_;
    bool valid_ = false;
};

// Maps names to ids through the table, skipping names it lacks and ids already taken, and keeps
// the order in which ids first appear.
std::vector<int> channel_ids(const QStringList& names, const OrderedMap<QString, int>& table) {
    std::vector<int> ids;
    for (const QString& name : names) {
        if (const int* id = table.get(name)) {
            if (std::find(ids.begin(), ids.end(), *id) == ids.end()) {
                ids.push_back(*id);
            }
        }
    }
    return ids;
}

// None is written as JSON null. read_manifest reads these members with at(), so they must be
// present even when empty.
json optional_text(const std::optional<QString>& t) {
    return t ? json(t->toStdString()) : json(nullptr);
}

std::optional<QString> read_optional_text(const json& v) {
    if (v.is_null()) {
        return std::nullopt;
    }
    // Any value other than null or a string makes get throw a json exception, which read_manifest
    // reports as a damaged manifest.
    return QString::fromStdString(v.get<std::string>());
}

}  // namespace

void CanonicalWriter::add(const Value& type, const Value& channel, const Value& time,
                          const Value& value) {
    // Records of one curve go to one run; the runs are joined in the order of their curves.
    // Encoded values delimit themselves, so no curve's bytes begin another's and the
    // records of an earlier curve sort before every record of a later one.
    key_.clear();
    put_value(key_, type);
    put_value(key_, channel);
    // last_ and last_key_ remember the run of the previous row. Rows of one curve that arrive
    // together therefore look up runs_ only when the curve changes.
    if (!last_ || last_key_ != key_) {
        last_ = &runs_[key_];
        last_key_ = key_;
    }
    Run& run = *last_;
    const std::size_t start = run.bytes.size();
    run.bytes.append(key_);
    put_value(run.bytes, time);
    put_value(run.bytes, value);
    // The run stays sorted while each new record compares not below the previous one. The previous
    // record is the bytes from its start up to this record's start. Once false, the flag stays
    // false, and finish sorts that run.
    if (run.sorted && !run.starts.empty()) {
        const std::string_view s(run.bytes);
        const std::size_t prev = run.starts.back();
        run.sorted = s.substr(prev, start - prev) <= s.substr(start);
    }
    run.starts.push_back(start);
    ++count_;
    // size_ counts the encoded bytes of all runs, and scan_chart_readings compares it with its
    // budget after every row.
    size_ += std::int64_t(run.bytes.size() - start);
}

// The total size is reserved before any run is appended, so the output grows without reallocating.
// Afterwards the writer is reset, so it can start another stream.
CanonicalReadings CanonicalWriter::finish() {
    CanonicalReadings out;
    out.count = count_;
    std::size_t total = 0;
    for (const auto& [key, run] : runs_) {
        total += run.bytes.size();
    }
    out.bytes.reserve(int(total));
    for (auto& [key, run] : runs_) {
        if (run.sorted) {
            out.bytes.append(run.bytes.data(), int(run.bytes.size()));
            continue;
        }
        // A curve's rows come in the order they were logged; only repeated or corrected
        // times, or times that are not whole numbers, put them out of byte order.
        const std::string_view s(run.bytes);
        std::vector<std::string_view> records;
        records.reserve(run.starts.size());
        for (std::size_t i = 0; i < run.starts.size(); ++i) {
            const std::size_t end = i + 1 < run.starts.size() ? run.starts[i + 1] : s.size();
            records.push_back(s.substr(run.starts[i], end - run.starts[i]));
        }
        // Sorting the string_views orders the records bytewise, the same order RecordCursor
        // demands. Duplicate records stay side by side.
        std::sort(records.begin(), records.end());
        for (const std::string_view r : records) {
            out.bytes.append(r.data(), int(r.size()));
        }
    }
    runs_.clear();
    last_ = nullptr;
    count_ = 0;
    size_ = 0;
    return out;
}

// The 32-byte digest is returned as 64 lowercase hexadecimal characters.
QString sha256_hex(const QByteArray& bytes) {
    // qpdf's crypto provider uses the processor's SHA instructions where there are some,
    // several times faster than QCryptographicHash on the megabytes of a long chart.
    const std::shared_ptr<QPDFCryptoImpl> sha = QPDFCryptoProvider::getImpl();
    sha->SHA2_init(256);
    sha->SHA2_update(reinterpret_cast<const unsigned char*>(bytes.constData()),
                     std::size_t(bytes.size()));
    sha->SHA2_finalize();
    const std::string digest = sha->SHA2_digest();
    return QString::fromLatin1(QByteArray(digest.data(), int(digest.size())).toHex());
}

ChartManifest describe_chart(const QString& name, const ChartEntry& entry) {
    ChartManifest c;
    c.name = name;
    c.controller_id = entry.controller_id;
    c.serial = entry.serial;
    // A chart of the combined file keeps its controller id, without parentheses, as the address
    // that scan_chart_readings uses to scope its rows.
    const bool combined = entry.flag_multi_db.value_or(false);
    if (combined) {
        c.combined_address = strip_parentheses(entry.controller_id);
    }
    if (combined) {
        c.file = COMBINED_DB_FILE;
    } else if (names_file_in_folder(entry.controller_id)) {
        c.file = controller_db_file(entry.controller_id);
    } else {
        // Nothing outside the folder is read; the chart cannot be checked.
        c.unread = QStringLiteral("its controller id names a file outside the folder");
    }
    // Curves are listed master first, then slaves, then thermocouples. A name missing from CH_IDS
    // or TC_IDS is skipped, and so is a name already listed, so a curve named both as master and
    // as slave appears once.
    QStringList controls{entry.master_channel};
    controls += entry.slave_channels;
    auto add = [&](const QStringList& names, const OrderedMap<QString, int>& table, int type) {
        for (const QString& curve : names) {
            const int* id = table.get(curve);
            const bool listed =
                std::any_of(c.curves.begin(), c.curves.end(),
                            [&](const ManifestCurve& m) { return m.curve == curve; });
            if (!id || listed) {
                continue;
            }
            const LegendEntry* legend = entry.chart_custom_legend.get(curve);
            // Type 0 marks a control curve and type 4 a thermocouple. The label is the custom
            // legend's current label when there is one, and otherwise the curve's name.
            c.curves.push_back({curve, *id, type, legend ? legend->curr_label : curve});
        }
    };
    add(controls, CH_IDS, 0);
    add(entry.thermocouples, TC_IDS, 4);
    c.start_ms = entry.chart_dt_start;
    c.end_ms = entry.chart_dt_end;
    c.to_row_id = entry.readings_to_row_id;
    return c;
}

QString chart_file_path(const ChartManifest& chart, const QString& folder) {
    return QDir(folder).filePath(chart.file);
}

namespace {

// A chart's controller file, opened and checked on the GUI thread and read on another.
// Its readings are read exactly, whatever was kept about the file, as a digest must be.
std::shared_ptr<DB> open_chart_file(const ChartManifest& chart, const QString& folder) {
    auto db = std::make_shared<DB>(chart_file_path(chart, folder), false, true);
    // The file is checked before its exact scan is prepared, so a file that fails the check throws
    // here. prepare_report_data then records the error as the chart's reason for being unread.
    check_controller_file(*db);
    prepare_exact_readings_scan(*db);
    return db;
}

// Readings of a chart taking more than `budget` bytes are not read in full: the scan stops
// there and throws.
CanonicalReadings scan_chart_readings(DB& db, const ChartManifest& chart,
                                      std::int64_t budget = max_readings_bytes()) {
    ControllerScope scope;
    // For a combined file, the scope carries the chart's address in the form ip_to_decimal gives.
    if (chart.combined_address) {
        scope.multi_db = true;
        scope.ip = ip_to_decimal(*chart.combined_address);
    }
    QStringList controls, tcs;
    for (const ManifestCurve& curve : chart.curves) {
        (curve.type == 0 ? controls : tcs) << curve.curve;
    }
    CanonicalWriter writer;
    // Each row's first four columns are handed over as type, channel, time and value. The callback
    // returns false once the encoded size passes the budget. The check after the scan then throws,
    // so a stream cut short is never returned.
    scan_readings(
        db, scope, channel_ids(controls, CH_IDS), channel_ids(tcs, TC_IDS), chart.start_ms,
        chart.end_ms,
        [&](const std::vector<Value>& row) {
            writer.add(row[0], row[1], row[2], row[3]);
            return writer.size() <= budget;
        },
        false, chart.to_row_id);
    if (writer.size() > budget) {
        throw std::runtime_error(readings_too_long().toStdString());
    }
    return writer.finish();
}

}  // namespace

CanonicalReadings read_chart_readings(const ChartManifest& chart, const QString& folder) {
    return scan_chart_readings(*open_chart_file(chart, folder), chart);
}

std::shared_ptr<DB> ChartReadingsReader::file_of(const ChartManifest& chart) {
    // Files are cached by their full path, so charts of one file share one connection. If opening
    // throws, the entry is left empty, and a later call tries the file again.
    std::shared_ptr<DB>& db = opened_[chart_file_path(chart, folder_)];
    if (!db) {
        db = open_chart_file(chart, folder_);
    }
    return db;
}

CanonicalReadings ChartReadingsReader::read(const ChartManifest& chart) {
    return scan_chart_readings(*file_of(chart), chart);
}

namespace {

// What decides a chart's readings: charts alike in it show the same readings, which are
// read, digested and carried once.
QString readings_key(const ChartManifest& chart, const QString& folder) {
    // The key holds the file path, the combined address, the time range at full precision, the row
    // bound, and every curve's type and channel in sorted order. Charts that differ only in name,
    // labels or curve order therefore share one set of readings.
    QStringList key{chart_file_path(chart, folder), chart.combined_address.value_or(QString()),
                    QString::number(chart.start_ms, 'g', 17),
                    QString::number(chart.end_ms, 'g', 17),
                    chart.to_row_id ? QString::number(*chart.to_row_id) : QString()};
    std::vector<std::pair<int, int>> curves;
    for (const ManifestCurve& curve : chart.curves) {
        curves.emplace_back(curve.type, curve.channel);
    }
    std::sort(curves.begin(), curves.end());
    for (const auto& [type, channel] : curves) {
        key << QStringLiteral("%1:%2").arg(type).arg(channel);
    }
    return key.join(QLatin1Char('\n'));
}

}  // namespace

// Files are opened and charts grouped when this is called, and the returned function does the
// scanning. The first chart with a given key gets the readings file "chart-N-readings.bin", where
// N is its position counting from 1. A later chart with the same key takes that file name and that
// unread reason.
std::function<ReportData(const ChartRead&)> prepare_report_data(const ReportSnapshot& report,
                                                                const QString& folder) {
    struct Chart {
        ChartManifest manifest;
        std::shared_ptr<DB> db;
        std::optional<std::size_t> same_as;  // an earlier chart showing the same readings
    };
    auto charts = std::make_shared<std::vector<Chart>>();
    // Charts of one file share its connection: the file's order is worked out once.
    ChartReadingsReader files(folder);
    std::map<QString, std::size_t> first_of;
    for (const auto& [name, entry] : report.charts) {
        Chart chart{describe_chart(name, entry), nullptr, std::nullopt};
        // emplace keeps the index stored first for a key. is_new is false when an earlier chart
        // shows the same readings.
        const auto [first, is_new] =
            first_of.emplace(readings_key(chart.manifest, folder), charts->size());
        if (!is_new) {
            chart.same_as = first->second;
            chart.manifest.readings_file = (*charts)[first->second].manifest.readings_file;
            chart.manifest.unread = (*charts)[first->second].manifest.unread;
            charts->push_back(std::move(chart));
            continue;
        }
        chart.manifest.readings_file =
            QStringLiteral("chart-%1-readings.bin").arg(charts->size() + 1);
        try {
            // A chart that describe_chart already marked unread is never opened.
            if (!chart.manifest.unread) {
                chart.db = files.file_of(chart.manifest);
            }
        } catch (const std::exception& e) {
            // The report is still made; its manifest says why this chart cannot be checked.
            chart.manifest.unread = QString::fromUtf8(e.what());
        }
        charts->push_back(std::move(chart));
    }
    // The captured shared_ptr keeps the charts and their open connections alive for as long as the
    // returned function exists.
    return [charts](const ChartRead& chart_read) {
        ReportData data;
        // What the readings carried so far leave for the others: a report carries no more
        // than it can be read back with.
        std::int64_t left = max_readings_bytes();
        data.manifest.program_version = VERSION;
        for (Chart& chart : *charts) {
            QByteArray bytes;
            // same_as always points to an earlier chart, so that chart's manifest and bytes are
            // already in data. Its count, digest and unread reason are taken over.
            if (chart.same_as) {
                const ChartManifest& first = data.manifest.charts[*chart.same_as];
                chart.manifest.readings = first.readings;
                chart.manifest.sha256 = first.sha256;
                chart.manifest.unread = first.unread;
                bytes = data.readings[*chart.same_as];
            } else if (chart.db) {
                try {
                    CanonicalReadings readings =
                        scan_chart_readings(*chart.db, chart.manifest, left);
                    left -= readings.bytes.size();
                    chart.manifest.readings = readings.count;
                    chart.manifest.sha256 = sha256_hex(readings.bytes);
                    bytes = std::move(readings.bytes);
                } catch (const std::exception& e) {
                    chart.manifest.unread = QString::fromUtf8(e.what());
                }
                // The chart's hold on its connection is released once it has been scanned, whether
                // or not the scan succeeded.
                chart.db.reset();
            }
            // Called once per chart with its final entry, before the entry is appended.
            // make_report_data passes an empty function, which is skipped.
            if (chart_read) {
                chart_read(chart.manifest);
            }
            data.manifest.charts.push_back(chart.manifest);
            data.readings.push_back(std::move(bytes));
        }
        return data;
    };
}

ReportData make_report_data(const ReportSnapshot& report, const QString& folder) {
    return prepare_report_data(report, folder)({});
}

// Optional texts and the count are written as null rather than left out, because read_manifest
// reads them with at(). to_row_id is the only member that is omitted when absent.
QByteArray write_manifest(const Manifest& manifest) {
    json doc;
    doc["kind"] = MANIFEST_KIND.toStdString();
    doc["digest_form"] = manifest.digest_form;
    doc["program_version"] = manifest.program_version.toStdString();
    json charts = json::array();
    for (const ChartManifest& c : manifest.charts) {
        json curves = json::array();
        for (const ManifestCurve& m : c.curves) {
            curves.push_back({{"curve", m.curve.toStdString()},
                              {"channel", m.channel},
                              {"type", m.type},
                              {"label", m.label.toStdString()}});
        }
        json chart;
        chart["name"] = c.name.toStdString();
        chart["controller_id"] = c.controller_id.toStdString();
        chart["serial"] = optional_text(c.serial);
        chart["combined_address"] = optional_text(c.combined_address);
        chart["file"] = c.file.toStdString();
        chart["curves"] = curves;
        chart["time_range_ms"] = {c.start_ms, c.end_ms};
        if (c.to_row_id) {
            chart["to_row_id"] = *c.to_row_id;
        }
        chart["readings"] = c.readings ? json(*c.readings) : json(nullptr);
        chart["sha256"] = optional_text(c.sha256);
        chart["readings_file"] = c.readings_file.toStdString();
        chart["unread"] = optional_text(c.unread);
        charts.push_back(chart);
    }
    doc["charts"] = charts;
    return QByteArray::fromStdString(doc.dump(2, ' ', true) + "\n");
}

Manifest read_manifest(const QByteArray& text) {
    // Nesting depth is checked before parsing, so a deeply nested file is refused without being
    // parsed. The callback turns parse_bounded's description of what exceeds its bounds into a
    // ManifestError.
    if (snapshot_json::nests_too_deep(text)) {
        throw ManifestError("its manifest nests lists and objects more than " +
                            std::to_string(NESTING_LIMIT) + " deep");
    }
    const json doc = snapshot_json::parse_bounded(text, false, [](const std::string& excess) {
        throw ManifestError("its manifest holds " + excess);
    });
    // A missing kind reads as null, so a file without it is refused just like a file of another
    // kind.
    if (!doc.is_object() || doc.value("kind", json()) != MANIFEST_KIND.toStdString()) {
        throw ManifestError("the file carries no report manifest of this tool");
    }
    Manifest m;
    try {
        m.digest_form = doc.at("digest_form").get<int>();
        // Forms above DIGEST_FORM are refused as made by a newer version, and forms below 1 as
        // unknown.
        if (m.digest_form > DIGEST_FORM) {
            throw ManifestError(QStringLiteral("its data digest is of form %1, made by a newer "
                                               "version of the tool; this version knows form %2")
                                    .arg(m.digest_form)
                                    .arg(DIGEST_FORM)
                                    .toStdString());
        }
        if (m.digest_form < 1) {
            throw ManifestError("its data digest form is unknown");
        }
        m.program_version = QString::fromStdString(doc.at("program_version").get<std::string>());
        for (const json& c : doc.at("charts")) {
            ChartManifest chart;
            chart.name = QString::fromStdString(c.at("name").get<std::string>());
            chart.controller_id = QString::fromStdString(c.at("controller_id").get<std::string>());
            chart.serial = read_optional_text(c.at("serial"));
            chart.combined_address = read_optional_text(c.at("combined_address"));
            chart.file = QString::fromStdString(c.at("file").get<std::string>());
            // A name holding '/' or starting with '.', such as "../a.db" or "sub/a.db", is
            // refused; chart_file_path joins the name to the report's folder.
            if (chart.file.contains(QLatin1Char('/')) || chart.file.startsWith(QLatin1Char('.'))) {
                throw ManifestError("it names a controller file outside the folder");
            }
            for (const json& curve : c.at("curves")) {
                chart.curves.push_back(
                    {QString::fromStdString(curve.at("curve").get<std::string>()),
                     curve.at("channel").get<int>(), curve.at("type").get<int>(),
                     QString::fromStdString(curve.at("label").get<std::string>())});
            }
            const json& range = c.at("time_range_ms");
            chart.start_ms = range.at(0).get<double>();
            chart.end_ms = range.at(1).get<double>();
            if (c.contains("to_row_id")) {
                chart.to_row_id = c.at("to_row_id").get<std::int64_t>();
            }
            if (!c.at("readings").is_null()) {
                chart.readings = c.at("readings").get<std::int64_t>();
            }
            chart.sha256 = read_optional_text(c.at("sha256"));
            chart.readings_file = QString::fromStdString(c.at("readings_file").get<std::string>());
            chart.unread = read_optional_text(c.at("unread"));
            // A count and a digest must come together or not at all, as prepare_report_data writes
            // them for a chart it scanned.
            if (chart.readings.has_value() != chart.sha256.has_value()) {
                throw ManifestError("a chart has a count of readings without a digest");
            }
            m.charts.push_back(std::move(chart));
        }
    } catch (const json::exception& e) {
        throw ManifestError(std::string("the report manifest is damaged (") + e.what() + ")");
    }
    return m;
}

// Both streams must be in canonical order, or RecordCursor throws. They are merged by key as
// sorted lists are merged: a key found only in `made` counts as missing and one found only in
// `now` counts as added. first_time keeps the earliest time of any record that differs.
ReadingsDiff compare_readings(const QByteArray& made, const QByteArray& now) {
    RecordCursor a(made), b(now);
    ReadingsDiff diff;
    auto note = [&](const Parsed& p) {
        if (p.time && (!diff.first_time || *p.time < *diff.first_time)) {
            diff.first_time = p.time;
        }
    };
    while (a.valid() || b.valid()) {
        if (!b.valid() || (a.valid() && a->key() < b->key())) {
            ++diff.missing;
            note(*a);
            a.next();
            continue;
        }
        if (!a.valid() || b->key() < a->key()) {
            ++diff.added;
            note(*b);
            b.next();
            continue;
        }
        // Readings of one curve at one time: equal records match, the rest pair up as
        // changed, and what is left over is missing or added.
        const Parsed first = *a;
        const std::string_view key = first.key();
        auto in_a = [&] { return a.valid() && a->key() == key; };
        auto in_b = [&] { return b.valid() && b->key() == key; };
        std::size_t unmatched_a = 0, unmatched_b = 0;
        while (in_a() || in_b()) {
            if (!in_b() || (in_a() && a->record < b->record)) {
                ++unmatched_a;
                a.next();
            } else if (!in_a() || b->record < a->record) {
                ++unmatched_b;
                b.next();
            } else {
                a.next();
                b.next();
            }
        }
        // Unmatched records pair up as changed, and the remainder counts as missing or added. For
        // example, 3 left in `made` and 1 in `now` give 1 changed and 2 missing.
        const std::size_t changed = std::min(unmatched_a, unmatched_b);
        diff.changed += std::int64_t(changed);
        diff.missing += std::int64_t(unmatched_a - changed);
        diff.added += std::int64_t(unmatched_b - changed);
        if (unmatched_a + unmatched_b > 0) {
            // Every record in the group shares its key and so its time, and the saved first record
            // still points into the bytes of `made`.
            note(first);
        }
    }
    return diff;
}

}  // namespace qx
