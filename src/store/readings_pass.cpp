#include "store/readings_pass.h"

#include <sqlite3.h>

#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "store/db.h"
#include "store/local_time.h"
#include "store/logger.h"

namespace qx {

namespace {

// Below this many rows one thread reads them all; above, each thread reads a stretch.
constexpr std::int64_t ROWS_PER_THREAD_MIN = 250000;
constexpr int MAX_THREADS = 4;
constexpr int SAMPLE_COUNT = 8;
// How often a reading thread tells how far it has come and looks whether to stop.
constexpr std::int64_t ROWS_PER_CHECK = 1 << 16;
constexpr std::chrono::milliseconds PROGRESS_EVERY{250};

std::atomic<std::int64_t> rows_read{0};

// A connection of the pass's own, opened for reading only and closed on every way out.
class Connection {
public:
    explicit Connection(const QString& path) : path_(path) {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &conn_,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            fail("open");
        }
        sqlite3_busy_timeout(conn_, DB::BUSY_TIMEOUT_MS);
    }
    ~Connection() { sqlite3_close(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return conn_; }

    [[noreturn]] void fail(const char* what) const {
        const QString message =
            conn_ ? QString::fromUtf8(sqlite3_errmsg(conn_)) : QStringLiteral("out of memory");
        throw DatabaseError(QStringLiteral("%1: %2 (%3)")
                                .arg(path_, message, QString::fromLatin1(what))
                                .toStdString(),
                            path_);
    }

    void exec(const char* sql) {
        if (sqlite3_exec(conn_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }

private:
    QString path_;
    sqlite3* conn_ = nullptr;
};

class Statement {
public:
    Statement(Connection& conn, const char* sql) : conn_(conn) {
        debug(QStringLiteral("SQLite getting rows: \"%1\"").arg(QString::fromLatin1(sql)));
        if (sqlite3_prepare_v2(conn.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            conn.fail("prepare");
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            conn_.fail("step");
        }
        return false;
    }
    void reset() { sqlite3_reset(stmt_); }

private:
    Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
};

Value column_value(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, col);
        case SQLITE_TEXT:
            return text_from_utf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                  sqlite3_column_bytes(stmt, col));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, col)),
                              sqlite3_column_bytes(stmt, col));
        default:
            return std::monostate{};
    }
}

// The columns of point that the pass reads, and whether it can stand for the queries that
// detection and the time check run. Those compare channel and ip with whole numbers;
// a column that converts numbers to text would make text compare equal, which the pass
// does not follow.
struct Layout {
    bool usable = false;
    bool has_ip = false;
    QString why_not;
};

bool text_affinity(const QString& declared_type) {
    const QString t = declared_type.toUpper();
    return !t.contains(QLatin1String("INT")) &&
           (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
            t.contains(QLatin1String("TEXT")));
}

Layout read_layout(Connection& conn) {
    Layout layout;
    Statement info(conn, "PRAGMA table_info(point)");
    QStringList missing{QStringLiteral("id"), QStringLiteral("channel"), QStringLiteral("type"),
                        QStringLiteral("time"), QStringLiteral("is_running")};
    bool id_is_row_id = false;
    int key_columns = 0;
    bool text_compared = false;
    while (info.step()) {
        const QString name = to_text(column_value(info.handle(), 1)).toLower();
        const QString type = to_text(column_value(info.handle(), 2));
        const bool key = sqlite3_column_int64(info.handle(), 5) > 0;
        key_columns += key ? 1 : 0;
        missing.removeAll(name);
        if (name == QLatin1String("id")) {
            id_is_row_id = key && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
        if (name == QLatin1String("ip")) {
            layout.has_ip = true;
        }
        if ((name == QLatin1String("channel") || name == QLatin1String("ip")) &&
            text_affinity(type)) {
            text_compared = true;
        }
    }
    if (!missing.isEmpty()) {
        layout.why_not = QStringLiteral("point lacks %1").arg(missing.join(QStringLiteral(", ")));
    } else if (!id_is_row_id || key_columns != 1) {
        layout.why_not = QStringLiteral("id is not the row id of point");
    } else if (text_compared) {
        layout.why_not = QStringLiteral("channel or ip of point compare as text");
    } else {
        layout.usable = true;
    }
    return layout;
}

std::optional<double> number_of(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        return std::nullopt;
    }
    return sqlite3_value_double(v);
}

// The whole number a value equals as SQLite compares it with an integer: an integer, or a
// real without a fraction; none for anything else.
std::optional<std::int64_t> whole_number(sqlite3_value* v, std::int64_t low, std::int64_t high) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER) {
        const std::int64_t n = sqlite3_value_int64(v);
        return n >= low && n <= high ? std::optional<std::int64_t>(n) : std::nullopt;
    }
    if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        if (d >= double(low) && d <= double(high) && d == double(std::int64_t(d))) {
            return std::int64_t(d);
        }
    }
    return std::nullopt;
}

constexpr std::int64_t MAX_ADDRESS = 4294967295;

// Each controller address adds its channels (about 2 KB) to the summary; beyond this many
// a plant does not have, the ordered queries answer for the file instead.
std::size_t max_addresses = 1024;

// One thread's stretch of rows, first_id..last_id, read in row-id order.
struct Stretch {
    std::int64_t first_id = 0;
    std::int64_t last_id = 0;
    ReadingsSummary summary;
    std::int64_t rows = 0;
    std::atomic<std::int64_t> done{0};  // rows read so far, for progress
    std::atomic<bool>* stop = nullptr;
    QString error;
    // The sample rows as this thread's connection saw them.
    std::vector<SampleRow> samples;
    // The last address's tracks, since rows of one controller come in runs.
    std::int64_t cached_address = -1;
    ChannelTracks* cached_tracks = nullptr;
    std::int64_t last_noted_address = -1;
    // Where each address's tracks are in summary.by_address, and the addresses noted.
    std::unordered_map<std::uint32_t, std::size_t> track_index;
    std::unordered_set<std::uint32_t> noted;
    bool too_many_addresses = false;

    ChannelTracks& tracks_of(std::int64_t address) {
        if (address != cached_address) {
            auto [at, added] =
                track_index.try_emplace(std::uint32_t(address), summary.by_address.size());
            if (added) {
                summary.by_address.emplace_back(std::uint32_t(address), ChannelTracks{});
            }
            cached_tracks = &summary.by_address[at->second].second;
            cached_address = address;
        }
        return *cached_tracks;
    }

    // Returns false when reading must stop. The rows come in row-id order: the statement
    // walks the table's row-id range.
    bool row(sqlite3_value** argv, bool control, sqlite3_value* ip) {
        const int time_type = sqlite3_value_type(argv[0]);
        const double time = sqlite3_value_double(argv[0]);
        const bool number = time_type == SQLITE_INTEGER || time_type == SQLITE_FLOAT;
        summary.time_order.add(number ? std::optional<double>(time) : std::nullopt);
        // An address is a whole number, kept as an integer or (a column of real affinity)
        // as a real; -1 where the row has none.
        const std::int64_t address = ip ? whole_number(ip, 0, MAX_ADDRESS).value_or(-1) : -1;
        if (control) {
            control_reading(argv, time_type, time, ip != nullptr, address);
        }
        if (address >= 0 && address != last_noted_address) {
            if (noted.insert(std::uint32_t(address)).second) {
                summary.addresses.push_back(std::uint32_t(address));
            }
            last_noted_address = address;
        }
        if (beyond_address_limit(summary)) {
            too_many_addresses = true;
            stop->store(true);
            return false;
        }
        if (++rows % ROWS_PER_CHECK == 0) {
            done.store(rows, std::memory_order_relaxed);
            return !stop->load(std::memory_order_relaxed);
        }
        return true;
    }

    // has_ip: the file has the column ip; address: the row's, -1 where it has none.
    void control_reading(sqlite3_value** argv, int time_type, double time, bool has_ip,
                         std::int64_t address) {
        const std::optional<std::int64_t> channel = whole_number(argv[1], 0, 23);
        if (!channel) {
            return;  // no control channel that detection asks for
        }
        const std::optional<double> running = number_of(argv[2]);
        const bool valid = (time_type == SQLITE_INTEGER || time_type == SQLITE_FLOAT) &&
                           valid_reading_time(time) && running &&
                           (*running == 0.0 || *running == 1.0);
        const bool running_now = valid && *running == 1.0;
        if (!has_ip) {
            summary.all[std::size_t(*channel)].add(valid, time, running_now);
            return;
        }
        if (address >= 0) {
            tracks_of(address)[std::size_t(*channel)].add(valid, time, running_now);
        }
    }
};

// Hands one row to the stretch being read; SQLite stops the statement when it refuses.
void feed(sqlite3_context* ctx, sqlite3_value** argv, bool control, sqlite3_value* ip) {
    auto* stretch = static_cast<Stretch*>(sqlite3_user_data(ctx));
    try {
        if (!stretch->row(argv, control, ip)) {
            sqlite3_result_error(ctx, "readings pass stopped", -1);
            return;
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_int(ctx, 0);
}

// (time, channel, is_running[, ip]) of a control-channel reading.
void control_row(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    feed(ctx, argv, true, argc > 3 ? argv[3] : nullptr);
}

// (time[, ip]) of any other row.
void other_row(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    feed(ctx, argv, false, argc > 1 ? argv[1] : nullptr);
}

std::vector<SampleRow> read_samples(Connection& conn, std::int64_t first_id, std::int64_t last_id) {
    Statement stmt(conn, "SELECT id AS sample_id, * FROM point WHERE id >= ? ORDER BY id LIMIT 1");
    std::vector<SampleRow> samples;
    for (std::int64_t at : sample_positions(first_id, last_id)) {
        stmt.reset();
        stmt.bind(1, at);
        if (!stmt.step()) {
            continue;
        }
        Values values;
        for (int c = 0; c < sqlite3_column_count(stmt.handle()); ++c) {
            values.push_back(column_value(stmt.handle(), c));
        }
        const std::int64_t id = sqlite3_column_int64(stmt.handle(), 0);
        if (samples.empty() || samples.back().id != id) {
            samples.push_back({id, row_bytes(values)});
        }
    }
    return samples;
}

// Reads one stretch on a connection of its own. The statement returns no rows: SQLite
// hands each row's few columns to the functions, which is far cheaper than fetching rows.
void read_stretch(const QString& path, bool has_ip, std::int64_t sample_from,
                  std::int64_t sample_to, Stretch& stretch) {
    try {
        Connection conn(path);
        for (auto [name, args, fn] : {std::tuple{"qx_control_row", has_ip ? 4 : 3, &control_row},
                                      std::tuple{"qx_other_row", has_ip ? 2 : 1, &other_row}}) {
            if (sqlite3_create_function(conn.handle(), name, args, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                        &stretch, fn, nullptr, nullptr) != SQLITE_OK) {
                conn.fail("create_function");
            }
        }
        const char* sql =
            has_ip ? "SELECT count(*) FROM point WHERE id BETWEEN ? AND ? AND CASE WHEN type = 0"
                     " THEN qx_control_row(time, channel, is_running, ip)"
                     " ELSE qx_other_row(time, ip) END"
                   : "SELECT count(*) FROM point WHERE id BETWEEN ? AND ? AND CASE WHEN type = 0"
                     " THEN qx_control_row(time, channel, is_running)"
                     " ELSE qx_other_row(time) END";
        conn.exec("BEGIN");
        {
            Statement stmt(conn, sql);
            stmt.bind(1, stretch.first_id);
            stmt.bind(2, stretch.last_id);
            stmt.step();
        }
        stretch.samples = read_samples(conn, sample_from, sample_to);
        conn.exec("COMMIT");
    } catch (const DatabaseError& e) {
        if (stretch.error.isEmpty()) {
            stretch.error = QString::fromUtf8(e.what());
        }
    } catch (const std::exception& e) {
        stretch.error = QString::fromUtf8(e.what());
    }
    stretch.summary.last_id = stretch.last_id;
}

// How many row ids first..last spans (at most the largest 64-bit integer): ids of a
// damaged file may lie anywhere in 64 bits.
std::int64_t id_count(std::int64_t first, std::int64_t last) {
    const std::uint64_t width = std::uint64_t(last) - std::uint64_t(first);
    constexpr auto most = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return std::int64_t(std::min(width, most - 1)) + 1;
}

// Splits first..last into stretches of about equal numbers of row ids. The bounds are
// counted unsigned, where (width + 1) * i / threads is
// width / threads * i + (width % threads + 1) * i / threads.
std::vector<std::unique_ptr<Stretch>> split(std::int64_t first, std::int64_t last,
                                            std::atomic<bool>& stop) {
    const std::uint64_t width = std::uint64_t(last) - std::uint64_t(first);
    const int threads =
        int(std::clamp<std::int64_t>(id_count(first, last) / ROWS_PER_THREAD_MIN, 1,
                                     std::clamp(QThread::idealThreadCount(), 1, MAX_THREADS)));
    const std::uint64_t whole = width / std::uint64_t(threads);
    const std::uint64_t rest = width % std::uint64_t(threads) + 1;
    auto offset = [&](int i) { return whole * i + rest * i / std::uint64_t(threads); };
    std::vector<std::unique_ptr<Stretch>> stretches;
    for (int i = 0; i < threads; ++i) {
        auto s = std::make_unique<Stretch>();
        s->first_id = std::int64_t(std::uint64_t(first) + offset(i));
        s->last_id = std::int64_t(std::uint64_t(first) + offset(i + 1) - 1);
        s->stop = &stop;
        stretches.push_back(std::move(s));
    }
    return stretches;
}

std::nullopt_t give_up_on_addresses(const QString& path) {
    debug(QStringLiteral("Readings of %1 are read channel by channel: more than %2 controller"
                         " addresses")
              .arg(path)
              .arg(max_addresses));
    return std::nullopt;
}

// Waits for the threads, telling progress on this thread; stops them if telling fails.
void wait_for(std::vector<std::thread>& threads, std::vector<std::unique_ptr<Stretch>>& stretches,
              std::atomic<int>& running, std::mutex& mutex, std::condition_variable& finished,
              std::atomic<bool>& stop, const PassProgress& progress, std::int64_t total) {
    const auto start = std::chrono::steady_clock::now();
    auto told_at = start;
    bool told = false;
    try {
        std::unique_lock<std::mutex> lock(mutex);
        while (running.load() > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (progress.told && now - start >= progress.delay &&
                (!told || now - told_at >= PROGRESS_EVERY)) {
                std::int64_t done = 0;
                for (const auto& s : stretches) {
                    done += s->done.load(std::memory_order_relaxed);
                }
                lock.unlock();
                progress.told(
                    int(std::min<std::int64_t>(99, done * 100 / std::max<std::int64_t>(total, 1))));
                lock.lock();
                told = true;
                told_at = std::chrono::steady_clock::now();
            }
            finished.wait_for(lock, std::chrono::milliseconds(50),
                              [&] { return running.load() == 0; });
        }
        lock.unlock();
        for (std::thread& t : threads) {
            t.join();
        }
        // Also when the threads ended before a first telling came round.
        if (told || (progress.told && std::chrono::steady_clock::now() - start >= progress.delay)) {
            progress.told(100);
        }
    } catch (...) {
        stop = true;
        for (std::thread& t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
        throw;
    }
}

}  // namespace

bool beyond_address_limit(const ReadingsSummary& summary) {
    return summary.by_address.size() > max_addresses || summary.addresses.size() > max_addresses;
}

void set_max_pass_addresses(std::size_t count) {
    max_addresses = count;
}

std::int64_t rows_read_by_passes() {
    return rows_read.load();
}

QByteArray row_bytes(const Values& values) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(values.size());
    for (const Value& v : values) {
        out << quint8(v.index());
        if (auto i = std::get_if<std::int64_t>(&v)) {
            out << qint64(*i);
        } else if (auto d = std::get_if<double>(&v)) {
            out << *d;
        } else if (auto s = std::get_if<QString>(&v)) {
            out << s->toUtf8();
        } else if (auto b = std::get_if<QByteArray>(&v)) {
            out << *b;
        }
    }
    return bytes;
}

std::vector<std::int64_t> sample_positions(std::int64_t first_id, std::int64_t last_id) {
    std::vector<std::int64_t> at;
    // Counted unsigned from first_id: ids of a damaged file may lie anywhere in 64 bits.
    const double span = double(last_id) - double(first_id);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const auto offset = std::uint64_t(span * i / (SAMPLE_COUNT - 1));
        at.push_back(i == SAMPLE_COUNT - 1 ? last_id
                                           : std::int64_t(std::uint64_t(first_id) + offset));
    }
    return at;
}

std::optional<PassOutcome> read_readings(const QString& path, std::optional<std::int64_t> after_id,
                                         const PassProgress& progress) {
    Connection conn(path);
    // One read transaction for the whole pass: a writer cannot commit while it lasts, so
    // every thread reads the file as it is now (in rollback-journal mode; in WAL mode
    // later writes are appended rows beyond last_id).
    conn.exec("BEGIN");
    const Layout layout = read_layout(conn);
    if (!layout.usable) {
        debug(QStringLiteral("Readings of %1 are read channel by channel: %2")
                  .arg(path, layout.why_not));
        return std::nullopt;
    }
    PassOutcome outcome;
    {
        Statement ids(conn, "SELECT (SELECT min(id) FROM point), (SELECT max(id) FROM point)");
        ids.step();
        if (sqlite3_column_type(ids.handle(), 0) == SQLITE_NULL) {
            return std::nullopt;
        }
        outcome.first_id = sqlite3_column_int64(ids.handle(), 0);
        outcome.last_id = sqlite3_column_int64(ids.handle(), 1);
    }
    outcome.samples = read_samples(conn, outcome.first_id, outcome.last_id);
    outcome.summary.has_ip = layout.has_ip;
    outcome.summary.last_id = outcome.last_id;
    const std::int64_t first = after_id ? *after_id + 1 : outcome.first_id;
    if (first > outcome.last_id) {
        outcome.summary.last_id = after_id.value_or(outcome.last_id);
        return outcome;
    }

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Stretch>> stretches = split(first, outcome.last_id, stop);
    std::atomic<int> running{int(stretches.size())};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    try {
        for (auto& s : stretches) {
            s->summary.has_ip = layout.has_ip;
            Stretch* stretch = s.get();
            threads.emplace_back([&, stretch] {
                read_stretch(path, layout.has_ip, outcome.first_id, outcome.last_id, *stretch);
                std::lock_guard<std::mutex> lock(mutex);
                --running;
                finished.notify_all();
            });
        }
    } catch (...) {
        stop = true;
        running -= int(stretches.size() - threads.size());
        for (std::thread& t : threads) {
            t.join();
        }
        throw;
    }
    wait_for(threads, stretches, running, mutex, finished, stop, progress,
             id_count(first, outcome.last_id));
    conn.exec("COMMIT");

    for (const auto& s : stretches) {
        if (s->too_many_addresses) {
            return give_up_on_addresses(path);
        }
    }
    for (const auto& s : stretches) {
        if (!s->error.isEmpty()) {
            throw DatabaseError(s->error.toStdString(), path);
        }
    }
    for (const auto& s : stretches) {
        rows_read += s->rows;
        if (s->samples != outcome.samples) {
            // The file was replaced while the threads opened it: they read different files.
            outcome.samples.clear();
        }
    }
    outcome.summary = std::move(stretches.front()->summary);
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        outcome.summary.append(stretches[i]->summary);
    }
    outcome.summary.last_id = outcome.last_id;
    if (beyond_address_limit(outcome.summary)) {
        return give_up_on_addresses(path);
    }
    return outcome;
}

}  // namespace qx
