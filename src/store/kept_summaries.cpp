#include "store/kept_summaries.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <map>

#include "store/logger.h"
#include "store/readings_pass.h"
#include "store/regular_file.h"

namespace qx {

namespace {

// At most this many transition times are kept per file (512 KB); beyond, the channels
// with the most are read by the ordered queries.
constexpr std::size_t MAX_KEPT_TRANSITIONS = 65536;

constexpr quint32 CACHE_MAGIC = 0x51585253;  // "QXRS"
// Raised whenever what is written changes, or what was written before may be wrong; a file
// of another version is read anew.
constexpr quint32 CACHE_VERSION = 2;
// No sane summary holds more; a count beyond comes from a damaged file.
constexpr quint32 MAX_CACHED_COUNT = 1u << 24;

// What the file system tells of a controller file (and of its write-ahead log, whose
// rows are the file's too until SQLite moves them over).
struct FileFacts {
    qint64 size = 0;
    qint64 modified_ms = 0;
    qint64 born_ms = -1;  // when the file was made, where the file system tells
    qint64 log_size = 0;
    qint64 log_modified_ms = 0;
    bool operator==(const FileFacts& o) const {
        return size == o.size && modified_ms == o.modified_ms && born_ms == o.born_ms &&
               log_size == o.log_size && log_modified_ms == o.log_modified_ms;
    }
    bool operator!=(const FileFacts& o) const { return !(*this == o); }
};

struct Kept {
    QString path;
    FileFacts facts;
    std::int64_t first_id = 0;
    std::vector<SampleRow> samples;
    ReadingsSummary summary;
};

// By canonical path. Only the GUI thread asks.
std::map<QString, Kept> kept;

// A file the pass could not stand for, as it was then: the ordered queries answer for it
// until it changes, rather than a pass starting over at each call (a file of more
// addresses than kept may hold the one too many near its end).
struct GivenUp {
    FileFacts facts;
    std::int64_t first_id = 0;
    std::int64_t last_id = 0;
};
std::map<QString, GivenUp> given_up;
std::function<void(const QString&, int)> progress_told;
std::chrono::milliseconds progress_delay{500};
// A repaint while a pass runs must not start another.
bool reading = false;

struct ReadingScope {
    ReadingScope() { reading = true; }
    ~ReadingScope() { reading = false; }
};

FileFacts file_facts(const QString& path) {
    const QFileInfo info(path);
    const QFileInfo log(path + QStringLiteral("-wal"));
    const QDateTime born = info.birthTime();
    return {info.size(), info.lastModified().toMSecsSinceEpoch(),
            born.isValid() ? born.toMSecsSinceEpoch() : -1, log.exists() ? log.size() : 0,
            log.exists() ? log.lastModified().toMSecsSinceEpoch() : 0};
}

// The sample rows as `db` sees them now.
bool samples_match(DB& db, const std::vector<SampleRow>& samples) {
    if (samples.empty()) {
        return false;
    }
    Values ids;
    QStringList marks;
    for (const SampleRow& s : samples) {
        ids.emplace_back(s.id);
        marks << QStringLiteral("?");
    }
    const Rows rows = db.get_rows(
        QStringLiteral("SELECT id AS sample_id, * FROM point WHERE id IN (%1) ORDER BY id")
            .arg(marks.join(QStringLiteral(", "))),
        ids);
    if (rows.size() != samples.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Values values;
        for (const auto& column : rows[i].columns()) {
            values.push_back(column.second);
        }
        if (samples[i].bytes != row_bytes(values)) {
            return false;
        }
    }
    return true;
}

QDataStream& operator<<(QDataStream& out, const ChannelTrack& t) {
    out << quint32(t.transitions.size());
    for (double time : t.transitions) {
        out << time;
    }
    return out << qint64(t.skipped) << t.any << t.first_time << t.first_running << t.last_time
               << t.running << t.in_time_order << t.kept;
}

QDataStream& operator>>(QDataStream& in, ChannelTrack& t) {
    quint32 count = 0;
    in >> count;
    if (count > MAX_CACHED_COUNT) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    t.transitions.clear();
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        double time = 0;
        in >> time;
        t.transitions.push_back(time);
    }
    qint64 skipped = 0;
    in >> skipped >> t.any >> t.first_time >> t.first_running >> t.last_time >> t.running >>
        t.in_time_order >> t.kept;
    t.skipped = skipped;
    return in;
}

QDataStream& operator<<(QDataStream& out, const ChannelTracks& tracks) {
    for (const ChannelTrack& t : tracks) {
        out << t;
    }
    return out;
}

QDataStream& operator>>(QDataStream& in, ChannelTracks& tracks) {
    for (ChannelTrack& t : tracks) {
        in >> t;
    }
    return in;
}

QByteArray payload_of(const Kept& k) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << k.path << k.facts.size << k.facts.modified_ms << k.facts.born_ms << k.facts.log_size
        << k.facts.log_modified_ms << qint64(k.first_id);
    out << quint32(k.samples.size());
    for (const SampleRow& s : k.samples) {
        out << qint64(s.id) << s.bytes;
    }
    const ReadingsSummary& r = k.summary;
    out << qint64(r.last_id) << r.time_order.follows << r.time_order.any << r.time_order.earliest
        << r.time_order.latest << r.all << r.has_ip;
    out << quint32(r.by_address.size());
    for (const auto& [address, tracks] : r.by_address) {
        out << quint32(address) << tracks;
    }
    out << quint32(r.addresses.size());
    for (std::uint32_t address : r.addresses) {
        out << quint32(address);
    }
    return bytes;
}

std::optional<Kept> kept_of(const QByteArray& payload) {
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_5_15);
    Kept k;
    qint64 first_id = 0, last_id = 0;
    quint32 count = 0;
    in >> k.path >> k.facts.size >> k.facts.modified_ms >> k.facts.born_ms >> k.facts.log_size >>
        k.facts.log_modified_ms >> first_id >> count;
    k.first_id = first_id;
    for (quint32 i = 0; i < count && count <= MAX_CACHED_COUNT && in.status() == QDataStream::Ok;
         ++i) {
        qint64 id = 0;
        SampleRow s;
        in >> id >> s.bytes;
        s.id = id;
        k.samples.push_back(std::move(s));
    }
    ReadingsSummary& r = k.summary;
    in >> last_id >> r.time_order.follows >> r.time_order.any >> r.time_order.earliest >>
        r.time_order.latest >> r.all >> r.has_ip >> count;
    r.last_id = last_id;
    for (quint32 i = 0; i < count && count <= MAX_CACHED_COUNT && in.status() == QDataStream::Ok;
         ++i) {
        quint32 address = 0;
        ChannelTracks tracks;
        in >> address >> tracks;
        r.by_address.emplace_back(address, std::move(tracks));
    }
    in >> count;
    for (quint32 i = 0; i < count && count <= MAX_CACHED_COUNT && in.status() == QDataStream::Ok;
         ++i) {
        quint32 address = 0;
        in >> address;
        r.addresses.push_back(address);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd() || count > MAX_CACHED_COUNT) {
        return std::nullopt;
    }
    return k;
}

QString cache_file(const QString& path) {
    const QString folder = summary_cache_folder();
    if (folder.isEmpty()) {
        return QString();
    }
    const QByteArray key = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1);
    return QDir(folder).filePath(QString::fromLatin1(key.toHex()) + QStringLiteral(".summary"));
}

// A damaged, truncated, foreign or older file, or another file's summary, is no summary.
std::optional<Kept> load_cached(const QString& path) {
    const QString name = cache_file(path);
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0;
    QByteArray payload, digest;
    in >> magic >> version;
    if (magic != CACHE_MAGIC || version != CACHE_VERSION) {
        return std::nullopt;
    }
    in >> payload >> digest;
    if (in.status() != QDataStream::Ok || !in.atEnd() ||
        digest != QCryptographicHash::hash(payload, QCryptographicHash::Sha256)) {
        return std::nullopt;
    }
    std::optional<Kept> k = kept_of(payload);
    if (!k || k->path != path) {
        return std::nullopt;
    }
    return k;
}

// Best effort: a cache that cannot be written only costs the first pass again.
void save_cached(const Kept& k) {
    const QString name = cache_file(k.path);
    if (name.isEmpty() || !QDir().mkpath(QFileInfo(name).path())) {
        return;
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QByteArray payload = payload_of(k);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_15);
    out << CACHE_MAGIC << CACHE_VERSION << payload
        << QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    if (out.status() != QDataStream::Ok || commit_whole(file)) {
        debug(QStringLiteral("Summary cache not written: %1").arg(name));
    }
}

PassProgress progress_for(const QString& path) {
    PassProgress progress;
    progress.delay = progress_delay;
    if (progress_told) {
        progress.told = [path](int percent) { progress_told(path, percent); };
    }
    return progress;
}

// The rows of an earlier summary are still those of the file: the same file (not one made
// anew, nor an older copy, nor shrunk) with the same sample rows, whose readings only grew.
// The logging software appends readings; a file that changed without new readings may
// have had rows changed in place, and is read anew.
bool still_stands(DB& db, const Kept& k, std::int64_t first_id, std::int64_t last_id) {
    const FileFacts now = file_facts(k.path);
    const bool same_file =
        (now.born_ms < 0 || k.facts.born_ms < 0 || now.born_ms == k.facts.born_ms) &&
        now.size >= k.facts.size && now.modified_ms >= k.facts.modified_ms;
    const bool grew = last_id > k.summary.last_id;
    return same_file && first_id == k.first_id && last_id >= k.summary.last_id &&
           (grew || now == k.facts) && samples_match(db, k.samples);
}

// Adds the rows logged since; false when they cannot be added (the file changed under
// the pass, or the pass cannot stand for it any more).
bool extend(DB& db, Kept& k) {
    k.facts = file_facts(k.path);
    const std::optional<PassOutcome> tail =
        read_readings(k.path, k.summary.last_id, progress_for(k.path));
    if (!tail || tail->first_id != k.first_id || tail->summary.has_ip != k.summary.has_ip ||
        !samples_match(db, tail->samples)) {
        return false;
    }
    k.summary.append(tail->summary);
    if (beyond_address_limit(k.summary)) {
        return false;  // read anew, which gives up on the file
    }
    k.summary.bound_memory(MAX_KEPT_TRANSITIONS);
    k.samples = tail->samples;
    return true;
}

// Reads the whole file; once more if it changed while it was read.
std::optional<Kept> read_whole(DB& db, const QString& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Kept k;
        k.path = path;
        k.facts = file_facts(path);
        std::optional<PassOutcome> outcome = read_readings(path, std::nullopt, progress_for(path));
        if (!outcome) {
            return std::nullopt;
        }
        if (samples_match(db, outcome->samples)) {
            k.first_id = outcome->first_id;
            k.samples = std::move(outcome->samples);
            k.summary = std::move(outcome->summary);
            k.summary.bound_memory(MAX_KEPT_TRANSITIONS);
            return k;
        }
    }
    debug(QStringLiteral("%1 changed while its readings were read; they are read channel by "
                         "channel")
              .arg(path));
    return std::nullopt;
}

const ReadingsSummary* up_to_date(DB& db, const QString& path) {
    const Rows ids =
        db.get_rows(QStringLiteral("SELECT (SELECT min(id) FROM point) AS first_id,"
                                   " (SELECT max(id) FROM point) AS last_id"));
    const Value& first_value = ids.front()[QStringLiteral("first_id")];
    if (is_null(first_value)) {
        kept.erase(path);
        return nullptr;  // no readings: the ordered queries are instant
    }
    const std::int64_t first_id = to_int(first_value);
    const std::int64_t last_id = to_int(ids.front()[QStringLiteral("last_id")]);
    if (auto gave = given_up.find(path); gave != given_up.end()) {
        const GivenUp& g = gave->second;
        if (g.first_id == first_id && g.last_id == last_id && g.facts == file_facts(path)) {
            return nullptr;
        }
        given_up.erase(gave);
    }

    auto found = kept.find(path);
    if (found == kept.end()) {
        if (std::optional<Kept> cached = load_cached(path)) {
            found = kept.emplace(path, std::move(*cached)).first;
        }
    }
    if (found != kept.end() && still_stands(db, found->second, first_id, last_id)) {
        Kept& k = found->second;
        const bool grew = last_id > k.summary.last_id;
        if (!grew || extend(db, k)) {
            if (grew) {
                save_cached(k);
            }
            return &k.summary;
        }
    }
    kept.erase(path);
    const FileFacts before = file_facts(path);
    std::optional<Kept> whole = read_whole(db, path);
    if (!whole) {
        given_up[path] = GivenUp{before, first_id, last_id};
        return nullptr;
    }
    Kept& k = kept.emplace(path, std::move(*whole)).first->second;
    save_cached(k);
    return &k.summary;
}

}  // namespace

const ReadingsSummary* readings_summary(DB& db) {
    const QString path = QFileInfo(db.path()).canonicalFilePath();
    if (reading || path.isEmpty()) {
        return nullptr;
    }
    ReadingScope scope;
    try {
        return up_to_date(db, path);
    } catch (const DatabaseError& e) {
        // The ordered queries run next and report a failure that persists.
        debug(QStringLiteral("Readings of %1 are read channel by channel: %2")
                  .arg(path, QString::fromUtf8(e.what())));
        kept.erase(path);
        return nullptr;
    }
}

void write_beside_readings(DB& db, const std::function<void()>& write) {
    const QString path = QFileInfo(db.path()).canonicalFilePath();
    const FileFacts before = file_facts(path);
    write();
    auto found = kept.find(path);
    if (found != kept.end() && found->second.facts == before) {
        found->second.facts = file_facts(path);
        save_cached(found->second);
    }
}

void set_pass_progress(std::function<void(const QString& path, int percent)> told,
                       std::chrono::milliseconds delay) {
    progress_told = std::move(told);
    progress_delay = delay;
}

void forget_kept_summaries() {
    kept.clear();
    given_up.clear();
}

QString summary_cache_folder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("readings"));
}

}  // namespace qx
