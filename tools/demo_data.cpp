/*
 * Generates SQLite databases that imitate heat-treatment controller logs, the same files for the
 * same seed. Each Controller draws its per-channel offsets and the four groups' cycle schedules
 * from one seeded generator when it is constructed. write_file then steps through time from
 * start_of to DEMO_END_TS and calls write_sample for every channel and thermocouple reading.
 * Writer inserts these readings with prepared statements inside one transaction. write_annotations
 * adds names, notes and serials, and the file is committed and renamed into place. Because noise
 * draws come from the same generator, the output depends on the exact order of calls. The DB-based
 * insert helpers at the end write the same tables through the store's DB class.
 */
#include "demo_data.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "store/controller_db.h"

namespace qx {

namespace {

// Each "%1" becomes the ip column in the combined database or nothing in a controller file; a
// statement without it is used as written.
const char* const SCHEMA[] = {
    "CREATE TABLE point (id INTEGER PRIMARY KEY, channel INTEGER, type INTEGER, value REAL,"
    " time INTEGER, is_running INTEGER%1)",
    "CREATE TABLE cycle_params (point_id INTEGER, slaves TEXT)",
    "CREATE TABLE channel_names (channel INTEGER, name TEXT, time INTEGER%1)",
    "CREATE TABLE note (id INTEGER PRIMARY KEY, channel INTEGER, time REAL, value REAL,"
    " label TEXT%1)",
    "CREATE TABLE heat_cycles (channel INTEGER, time INTEGER, name TEXT%1)",
};
const char* const SERIAL_SCHEMA = "CREATE TABLE serial_num (id INTEGER PRIMARY KEY, serial TEXT%1)";

// Returns the CREATE statements in SCHEMA order, with serial_num last when asked for. Example:
// combined turns the point statement's tail into "is_running INTEGER, ip INTEGER)". cycle_params
// has no placeholder, so it never gets an ip column.
QStringList schema_statements(bool combined, bool with_serial_num) {
    const QString ip = combined ? QStringLiteral(", ip INTEGER") : QString();
    QStringList statements;
    for (const char* sql : SCHEMA) {
        const QString statement = QString::fromLatin1(sql);
        statements << (statement.contains(QLatin1String("%1")) ? statement.arg(ip) : statement);
    }
    if (with_serial_num) {
        statements << QString::fromLatin1(SERIAL_SCHEMA).arg(ip);
    }
    return statements;
}

// A negative ip means a controller file, whose tables have no ip column, so the value list stays
// one shorter to match the placeholder that ip_mark leaves out.
Values with_ip(Values values, std::int64_t ip) {
    if (ip >= 0) {
        values.emplace_back(ip);
    }
    return values;
}

// ip_column and ip_mark follow the same test (ip >= 0), so the column list and the placeholder
// list always have the same length.
QString ip_column(std::int64_t ip) {
    return ip >= 0 ? QStringLiteral(", ip") : QString();
}
QString ip_mark(std::int64_t ip) {
    return ip >= 0 ? QStringLiteral(", ?") : QString();
}

// The mean shop temperature about which ambient_at swings, and the base from which write_sample
// measures heat.
constexpr double AMBIENT_F = 68.0;
constexpr std::int64_t HOUR_MS = 3600 * 1000;

// One master channel and the slave channels that follow it.
struct Group {
    int master;
    std::vector<int> slaves;
};
// Channels 0 to 23 each appear in exactly one group, matching the 24-entry per-channel arrays in
// Controller and write_sample.
const std::vector<Group> GROUPS = {{0, {1, 2, 3, 4, 5, 6, 7}},
                                   {8, {9, 10, 11}},
                                   {12, {13, 14, 15}},
                                   {16, {17, 18, 19, 20, 21, 22, 23}}};

// A post-weld heat treatment program: ramp from where the part is, soak, controlled
// cooling down to a release temperature, after which the part cools freely.
struct Cycle {
    // start_ms and the five program values come from the generator; the three times below are
    // derived in make_schedule and stay zero until then.
    std::int64_t start_ms;
    double ramp_f_per_h;
    double soak_f;
    double soak_h;
    double cool_f_per_h;
    double release_f;
    std::int64_t end_ms = 0;
    std::int64_t soak_start_ms = 0;
    std::int64_t cool_start_ms = 0;
};

class Controller {
public:
    // Draw order matters: the channel offsets, then the thermocouple offsets, then the four
    // schedules all consume rng_, so reordering these loops changes every file a seed produces.
    // Channel offsets fall within ±6 and thermocouple offsets within ±3.
    Controller(QString address, std::uint32_t ip, unsigned seed, std::int64_t start_ms,
               std::int64_t end_ms, int thermocouples)
        : address_(std::move(address)), ip_(ip), rng_(seed), thermocouples_(thermocouples) {
        std::uniform_real_distribution<double> offset(-6.0, 6.0);
        for (double& o : channel_offset_) {
            o = offset(rng_);
        }
        for (double& o : tc_offset_) {
            o = offset(rng_) * 0.5;
        }
        for (std::size_t g = 0; g < GROUPS.size(); ++g) {
            schedule_[g] = make_schedule(start_ms, end_ms);
        }
    }

    const QString& address() const { return address_; }
    std::uint32_t ip() const { return ip_; }
    // group is an index into GROUPS, 0 to 3.
    const std::vector<Cycle>& cycles(std::size_t group) const { return schedule_[group]; }

    // The master's temperature and whether its program runs at an instant.
    std::pair<double, bool> master_state(std::size_t group, std::int64_t t) const {
        const std::vector<Cycle>& cycles = schedule_[group];
        double ambient = ambient_at(t);
        double temperature = ambient;
        // Cycles are in start order, so the loop stops at the first cycle not yet begun. Each
        // finished cycle overwrites temperature with its free cooling, so only the latest one
        // counts. Example: ambient 68, release 600, 1.5 h after end gives 68 + 532·e⁻¹ ≈ 263.7.
        for (const Cycle& c : cycles) {
            if (t < c.start_ms) {
                break;
            }
            if (t < c.end_ms) {
                return {running_temperature(c, t, ambient), true};
            }
            const double hours_free = double(t - c.end_ms) / HOUR_MS;
            temperature = ambient + (c.release_f - ambient) * std::exp(-hours_free / 1.5);
        }
        return {temperature, false};
    }

    // Every call consumes rng_, so the draws made while writing depend on how many channels and
    // thermocouples are sampled and in what order.
    double noise(double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng_); }
    double channel_offset(int channel) const { return channel_offset_[channel]; }
    double tc_offset(int channel) const { return tc_offset_[channel]; }
    int thermocouples() const { return thermocouples_; }

    // t is taken modulo one day of epoch milliseconds, so the swing follows UTC. The sine crosses
    // zero at 0.375 of the day and peaks at 0.625, giving 74 °F at 15:00 and 62 °F at 03:00.
    static double ambient_at(std::int64_t t) {
        const double day_fraction = double(t % (24 * HOUR_MS)) / double(24 * HOUR_MS);
        return AMBIENT_F + 6.0 * std::sin(2.0 * M_PI * (day_fraction - 0.375));
    }

private:
    // The ramp adds to the ambient at t rather than at start_ms. Cooling falls linearly from
    // soak_f and reaches release_f at end_ms.
    static double running_temperature(const Cycle& c, std::int64_t t, double ambient) {
        if (t < c.soak_start_ms) {
            return ambient + c.ramp_f_per_h * double(t - c.start_ms) / HOUR_MS;
        }
        if (t < c.cool_start_ms) {
            return c.soak_f;
        }
        return c.soak_f - c.cool_f_per_h * double(t - c.cool_start_ms) / HOUR_MS;
    }

    std::vector<Cycle> make_schedule(std::int64_t start_ms, std::int64_t end_ms) {
        // Ramp and cooling rates are in °F per hour, gaps and soak in hours, release in °F.
        std::uniform_real_distribution<double> first_gap_h(1.0, 12.0), gap_h(4.0, 30.0);
        std::uniform_real_distribution<double> ramp(150.0, 400.0), soak_h(1.0, 6.0);
        std::uniform_real_distribution<double> cool(200.0, 400.0), release(550.0, 700.0);
        const double soak_levels[] = {1100.0, 1125.0, 1150.0, 1175.0, 1200.0, 1250.0};
        std::vector<Cycle> cycles;
        // Short runs still get a cycle, and the newest one starts well before the end.
        const double span_h = double(end_ms - start_ms) / HOUR_MS;
        // The first start lies 1 to 12 h in, but at most a quarter of the span in, so a one-day
        // run starts within its first 6 h.
        std::int64_t t = start_ms + std::int64_t(std::min(first_gap_h(rng_), span_h / 4) * HOUR_MS);
        // New cycles start only before the end minus 6 h, or minus half the span when that is
        // shorter. A one-day run stops at 18 h, which still admits its first cycle; a cycle may
        // run past end_ms.
        while (t < end_ms - std::min<std::int64_t>(6 * HOUR_MS, (end_ms - start_ms) / 2)) {
            // Braced initialisation evaluates its items left to right, so the draws happen in the
            // listed order.
            Cycle c{t,          ramp(rng_),   soak_levels[rng_() % 6], soak_h(rng_),
                    cool(rng_), release(rng_)};
            const double ambient = ambient_at(t);
            // Example: soak 1150, ambient 68 and ramp 300 °F/h give a 3.61 h ramp. With release
            // 600 and cooling at 300 °F/h, cooling then takes 1.83 h.
            c.soak_start_ms = t + std::int64_t((c.soak_f - ambient) / c.ramp_f_per_h * HOUR_MS);
            c.cool_start_ms = c.soak_start_ms + std::int64_t(c.soak_h * HOUR_MS);
            c.end_ms =
                c.cool_start_ms + std::int64_t((c.soak_f - c.release_f) / c.cool_f_per_h * HOUR_MS);
            cycles.push_back(c);
            // The gap is added after each cycle's end, so cycles within one group never overlap.
            t = c.end_ms + std::int64_t(gap_h(rng_) * HOUR_MS);
        }
        return cycles;
    }

    QString address_;
    std::uint32_t ip_;
    std::mt19937 rng_;
    int thermocouples_;
    // Indexed by channel 0 to 23; tc_offset_ is indexed by thermocouple number, which reuses the
    // channel numbers.
    double channel_offset_[24];
    double tc_offset_[24];
    // One schedule per entry of GROUPS, indexed alike.
    std::vector<Cycle> schedule_[4];
};

// Raw prepared statements: a benchmark file holds millions of readings, and DB would
// log each insert.
class Writer {
public:
    // Any old file at path is removed first, so the CREATE statements never meet existing tables.
    Writer(const QString& path, bool combined, bool with_serial_num) : combined_(combined) {
        QFile::remove(path);
        // A constructor that throws runs no destructor: the connection is closed here.
        try {
            // sqlite3_open can hand back a handle even when it fails, and close() releases it on
            // the way out.
            if (sqlite3_open(path.toUtf8().constData(), &conn_) != SQLITE_OK) {
                throw DatabaseError(sqlite3_errmsg(conn_));
            }
            // Synchronous off and an in-memory journal trade crash safety for speed. The file only
            // gets its final name after commit, so an interrupted run never leaves it under that
            // name.
            exec("PRAGMA synchronous = OFF");
            exec("PRAGMA journal_mode = MEMORY");
            for (const QString& sql : schema_statements(combined, with_serial_num)) {
                exec(sql.toUtf8().constData());
            }
            // Every insert until commit() runs in this one transaction; if a Writer is destroyed
            // without commit, the connection closes with the transaction open and SQLite discards
            // it.
            exec("BEGIN");
            // Must match the column layout that schema_statements chose for the same combined
            // flag.
            const char* ip = combined ? ", ip" : "";
            const char* mark = combined ? ", ?" : "";
            point_ = prepare(QStringLiteral("INSERT INTO point (channel, type, value, time, "
                                            "is_running%1) VALUES (?, ?, ?, ?, ?%2)")
                                 .arg(ip, mark));
            params_ = prepare(
                QStringLiteral("INSERT INTO cycle_params (point_id, slaves) VALUES (?, ?)"));
        } catch (...) {
            close();
            throw;
        }
    }
    ~Writer() { close(); }

    std::int64_t reading(int channel, int type, double value, std::int64_t time, int running,
                         std::uint32_t ip) {
        // Parameter indices follow the INSERT's column order; index 6 exists only in the combined
        // statement.
        sqlite3_bind_int(point_, 1, channel);
        sqlite3_bind_int(point_, 2, type);
        // Rounds to one decimal: 1150.04 becomes 1150.0 and 1150.06 becomes 1150.1.
        sqlite3_bind_double(point_, 3, std::round(value * 10.0) / 10.0);
        sqlite3_bind_int64(point_, 4, time);
        sqlite3_bind_int(point_, 5, running);
        if (combined_) {
            sqlite3_bind_int64(point_, 6, ip);
        }
        step(point_);
        // The new row id is the point id that a cycle_params row refers to.
        return sqlite3_last_insert_rowid(conn_);
    }

    void cycle_params(std::int64_t point_id, const QString& slaves) {
        sqlite3_bind_int64(params_, 1, point_id);
        const QByteArray text = slaves.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because the QByteArray is destroyed right
        // after the call.
        sqlite3_bind_text(params_, 2, text.constData(), text.size(), SQLITE_TRANSIENT);
        step(params_);
    }

    // A statement with bound values that runs once (names, notes, serial numbers).
    void once(const QString& sql, const Values& values) {
        // Prepared and finalized on each call, unlike point_ and params_, because these rows are
        // few.
        sqlite3_stmt* stmt = prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int index = int(i) + 1;
            // Integers and doubles bind natively; any other alternative goes through to_text and
            // is stored as TEXT.
            if (auto n = std::get_if<std::int64_t>(&values[i])) {
                sqlite3_bind_int64(stmt, index, *n);
            } else if (auto d = std::get_if<double>(&values[i])) {
                sqlite3_bind_double(stmt, index, *d);
            } else {
                const QByteArray text = to_text(values[i]).toUtf8();
                sqlite3_bind_text(stmt, index, text.constData(), text.size(), SQLITE_TRANSIENT);
            }
        }
        step(stmt);
        sqlite3_finalize(stmt);
    }

    void commit() { exec("COMMIT"); }

private:
    // Finalizing or closing a null pointer does nothing in SQLite, so close() serves both a
    // half-built constructor and the destructor. Nulling the pointers makes a second call
    // harmless.
    void close() {
        sqlite3_finalize(point_);
        sqlite3_finalize(params_);
        sqlite3_close(conn_);
        point_ = params_ = nullptr;
        conn_ = nullptr;
    }
    void exec(const char* sql) {
        if (sqlite3_exec(conn_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw DatabaseError(sqlite3_errmsg(conn_));
        }
    }
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(conn_, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK) {
            throw DatabaseError(sqlite3_errmsg(conn_));
        }
        return stmt;
    }
    // An INSERT finishes with SQLITE_DONE; the reset lets the same statement be bound and run
    // again.
    void step(sqlite3_stmt* stmt) {
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            throw DatabaseError(sqlite3_errmsg(conn_));
        }
        sqlite3_reset(stmt);
    }

    // Fixed at construction; reading() binds the ip parameter only when it is set.
    bool combined_;
    sqlite3* conn_ = nullptr;
    sqlite3_stmt* point_ = nullptr;
    sqlite3_stmt* params_ = nullptr;
};

// Example: the group whose master is 8 gives "9,10,11".
QString slave_list(const Group& group) {
    QStringList items;
    for (int s : group.slaves) {
        items << QString::number(s);
    }
    return items.join(QLatin1Char(','));
}

// The readings of one sample: every control channel, then the thermocouples. The program
// logs cycle parameters with the master's reading when a program starts and hourly after.
void write_sample(Writer& w, Controller& c, std::int64_t t, std::int64_t interval_ms) {
    // The first pass fills the per-channel arrays group by group; the second pass writes them in
    // channel order.
    double channel_value[24];
    bool channel_running[24];
    bool log_params[4];
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        const auto [master, running] = c.master_state(g, t);
        const bool was_running = c.master_state(g, t - interval_ms).second;
        // Parameters are logged on the first running sample of a program and on the sample that
        // falls in each hour's first interval. With a 60 s interval, that is the sample within the
        // hour's first minute.
        log_params[g] = running && (!was_running || t % HOUR_MS < interval_ms);
        // heat is 0 at 68 °F and about 1.08 at 1150 °F, so a slave's ±6 offset grows to about ±6.5
        // °F at soak and vanishes near ambient.
        const double heat = (master - AMBIENT_F) / 1000.0;
        channel_value[GROUPS[g].master] = master + c.noise(0.4);
        channel_running[GROUPS[g].master] = running;
        for (int s : GROUPS[g].slaves) {
            channel_value[s] = master + c.channel_offset(s) * heat + c.noise(0.8);
            channel_running[s] = running;
        }
    }
    const std::uint32_t ip = c.ip();
    for (int ch = 0; ch < 24; ++ch) {
        const std::int64_t id =
            w.reading(ch, 0, channel_value[ch], t + ch * 4, channel_running[ch] ? 1 : 0, ip);
        for (std::size_t g = 0; g < GROUPS.size(); ++g) {
            // The parameters row points at the master's reading from the same sample.
            if (GROUPS[g].master == ch && log_params[g]) {
                w.cycle_params(id, slave_list(GROUPS[g]));
            }
        }
    }
    for (int tc = 0; tc < c.thermocouples(); ++tc) {
        // Thermocouple tc follows the value of control channel tc and adds its own offset and
        // noise.
        const double value = channel_value[tc] + c.tc_offset(tc) + c.noise(1.2);
        w.reading(tc, 4, value, t + 100 + tc * 4, 0, ip);
    }
}

// Names, named cycles, notes and the serial number: the records a person adds.
void write_annotations(Writer& w, const Controller& c, bool combined, bool with_serial_num,
                       std::int64_t end_ms) {
    // -1 makes ip_column, ip_mark and with_ip all leave out the ip column.
    const std::int64_t ip = combined ? std::int64_t{c.ip()} : -1;
    const QString ipc = ip_column(ip), ipm = ip_mark(ip);
    const QString site = c.address().section(QLatin1Char('.'), 3);
    // order counts cycles across all of this controller's groups, so generated names do not repeat
    // within one controller.
    int order = 0;
    for (std::size_t g = 0; g < GROUPS.size(); ++g) {
        const Group& group = GROUPS[g];
        const std::vector<Cycle>& cycles = c.cycles(g);
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            const Cycle& cycle = cycles[i];
            ++order;
            if (i % 2 == 0) {
                w.once(QStringLiteral("INSERT INTO heat_cycles (channel, time, name%1) VALUES "
                                      "(?, ?, ?%2)")
                           .arg(ipc, ipm),
                       with_ip({std::int64_t{group.master}, cycle.start_ms + HOUR_MS,
                                QStringLiteral("PWHT %1-%2")
                                    .arg(site)
                                    .arg(order, 3, 10, QLatin1Char('0'))},
                               ip));
            }
            // Every third cycle gets a channel name a minute after its start; order 1 gives "Spool
            // 21 weld W101".
            if (i % 3 == 0) {
                w.once(QStringLiteral("INSERT INTO channel_names (channel, name, time%1) VALUES "
                                      "(?, ?, ?%2)")
                           .arg(ipc, ipm),
                       with_ip({std::int64_t{group.master},
                                QStringLiteral("Spool %1 weld W%2").arg(site).arg(100 + order),
                                cycle.start_ms + 60000},
                               ip));
            }
        }
    }
    const std::vector<Cycle>& ch1 = c.cycles(0);
    if (!ch1.empty()) {
        const Cycle& newest = ch1.back();
        // Note times are kept at least one millisecond before the end of the cycle or of the data,
        // whichever comes first, so no note falls after the last reading.
        const std::int64_t last = std::min(newest.end_ms, end_ms) - 1;
        const std::pair<const char*, std::int64_t> notes[] = {
            {"Heating started", newest.start_ms + 5 * 60000},
            {"Soak reached", std::min(newest.soak_start_ms, last)},
            {"Insulation checked, TC 3 re-fixed", std::min(newest.soak_start_ms + HOUR_MS, last)},
        };
        for (const auto& [label, t] : notes) {
            // Note times are stored as REAL with a quarter millisecond added.
            const double time_ts = double(t) + 0.25;
            // The note's value is the master temperature without noise, rounded to one decimal
            // like the readings.
            w.once(QStringLiteral("INSERT INTO note (channel, time, value, label%1) VALUES "
                                  "(?, ?, ?, ?%2)")
                       .arg(ipc, ipm),
                   with_ip({std::int64_t{0}, time_ts,
                            std::round(c.master_state(0, t).first * 10.0) / 10.0,
                            QString::fromUtf8(label)},
                           ip));
        }
    }
    if (with_serial_num) {
        // 1000 + ip % 9000 always has four digits, from 1000 to 9999.
        w.once(QStringLiteral("INSERT INTO serial_num (serial%1) VALUES (?%2)").arg(ipc, ipm),
               with_ip({QStringLiteral("QX24-%1").arg(1000 + c.ip() % 9000)}, ip));
    }
}

// Written beside `path` and renamed over it: a run that fails or is interrupted leaves the
// file that was there whole.
void write_file(const QString& path, std::vector<Controller>& controllers, bool combined,
                bool with_serial_num, const DemoOptions& options, std::int64_t start_ms) {
    const QString partial = path + QStringLiteral(".partial");
    try {
        {
            // The enclosing block destroys the Writer, which closes the database before the rename
            // touches the file.
            Writer w(partial, combined, with_serial_num);
            const std::int64_t interval_ms = std::int64_t(options.interval_s) * 1000;
            // Time is the outer loop, so the combined file interleaves its controllers sample by
            // sample; all annotations come after all readings.
            for (std::int64_t t = start_ms; t < DEMO_END_TS; t += interval_ms) {
                for (Controller& c : controllers) {
                    write_sample(w, c, t, interval_ms);
                }
            }
            for (const Controller& c : controllers) {
                write_annotations(w, c, combined, with_serial_num, DEMO_END_TS);
            }
            w.commit();
        }
        if (std::rename(QFile::encodeName(partial).constData(),
                        QFile::encodeName(path).constData()) != 0) {
            throw std::runtime_error(std::strerror(errno));
        }
    } catch (const std::exception& e) {
        QFile::remove(partial);
        throw std::runtime_error(
            QStringLiteral("%1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()))
                .toStdString());
    }
}

void check(const DemoOptions& options) {
    // Rejects out-of-range options before any file is touched; thermocouples are capped by the 24
    // channels they follow.
    if (options.days < 1 || options.days > DEMO_MAX_DAYS || options.interval_s < 1 ||
        options.interval_s > DEMO_MAX_INTERVAL_S || options.controllers < 1 ||
        options.controllers > DEMO_MAX_CONTROLLERS || options.thermocouples < 0 ||
        options.thermocouples > 24) {
        throw std::invalid_argument(
            QStringLiteral("days must be from 1 to %1, the interval from 1 to %2 seconds, "
                           "controllers from 1 to %3 and thermocouples from 0 to 24")
                .arg(DEMO_MAX_DAYS)
                .arg(DEMO_MAX_INTERVAL_S)
                .arg(DEMO_MAX_CONTROLLERS)
                .toStdString());
    }
    // The combined file holds every controller's readings.
    const double samples = double(options.days) * 86400.0 / options.interval_s;
    // Example with the defaults: 10 days at 60 s is 14,400 samples × 32 readings × 2 controllers =
    // 921,600 readings. At least two controllers are counted because write_demo_data always writes
    // two.
    if (samples * (24 + options.thermocouples) * std::max(options.controllers, 2) >
        DEMO_MAX_READINGS) {
        throw std::invalid_argument(
            QStringLiteral("a file would hold more than %1 readings: choose fewer days, a longer "
                           "interval or fewer controllers")
                .arg(QLocale(QLocale::English).toString(DEMO_MAX_READINGS))
                .toStdString());
    }
}

std::int64_t start_of(const DemoOptions& options) {
    // days is widened before the multiplication: 3650 days is about 3.2e11 ms, far beyond an int.
    return DEMO_END_TS - std::int64_t(options.days) * 24 * HOUR_MS;
}

Controller make_controller(const QString& address, unsigned seed, const DemoOptions& options) {
    return Controller(address, ip_to_decimal(address), seed, start_of(options), DEMO_END_TS,
                      options.thermocouples);
}

}  // namespace

void write_controller_file(const QString& path, const QString& address, bool with_serial_num,
                           const DemoOptions& options) {
    check(options);
    std::vector<Controller> one{
        make_controller(address, options.seed ^ ip_to_decimal(address), options)};
    write_file(path, one, false, with_serial_num, options, start_of(options));
}

void write_demo_data(const QString& out_dir, const DemoOptions& options) {
    check(options);
    if (!QDir().mkpath(out_dir)) {
        throw std::runtime_error(
            QStringLiteral("Cannot create folder %1").arg(out_dir).toStdString());
    }
    const QDir dir(out_dir);
    // At least two of each kind, the same count check() uses.
    const int count = std::max(options.controllers, 2);
    for (int i = 0; i < count; ++i) {
        const QString address = QStringLiteral("10.0.0.%1").arg(21 + i);
        // Only the second controller file (i == 1) is written without serial_num.
        write_controller_file(dir.filePath(controller_db_file(address)), address, i != 1, options);
    }
    std::vector<Controller> combined;
    for (int i = 0; i < count; ++i) {
        // The combined file uses addresses other than the single files', so it also uses other
        // seeds and holds different readings.
        const QString address = QStringLiteral("10.0.0.%1").arg(31 + i);
        combined.push_back(
            make_controller(address, options.seed ^ ip_to_decimal(address), options));
    }
    write_file(dir.filePath(COMBINED_DB_FILE), combined, true, true, options, start_of(options));
}

// Runs the same statements that Writer uses, through DB instead of raw SQLite.
void create_controller_schema(DB& db, bool combined, bool with_serial_num) {
    for (const QString& sql : schema_statements(combined, with_serial_num)) {
        db.execute(sql);
    }
}

// Unlike Writer::reading, the value is stored unrounded and the time as given.
std::int64_t insert_reading(DB& db, int channel, int type, double value, double time_ts,
                            int is_running, std::int64_t ip) {
    return db.execute(QStringLiteral("INSERT INTO point (channel, type, value, time, is_running%1)"
                                     " VALUES (?, ?, ?, ?, ?%2)")
                          .arg(ip_column(ip), ip_mark(ip)),
                      with_ip({std::int64_t{channel}, std::int64_t{type}, value, time_ts,
                               std::int64_t{is_running}},
                              ip));
}

void insert_cycle_params(DB& db, std::int64_t point_id, const QString& slaves) {
    db.execute(QStringLiteral("INSERT INTO cycle_params (point_id, slaves) VALUES (?, ?)"),
               {point_id, slaves});
}

// Like the other helpers here, ip is appended to both columns and values only when it is
// non-negative.
void insert_channel_name(DB& db, int channel, const QString& name, double time_ts,
                         std::int64_t ip) {
    db.execute(
        QStringLiteral("INSERT INTO channel_names (channel, name, time%1) VALUES (?, ?, ?%2)")
            .arg(ip_column(ip), ip_mark(ip)),
        with_ip({std::int64_t{channel}, name, time_ts}, ip));
}

void insert_named_cycle(DB& db, int channel, double time_ts, const QString& name, std::int64_t ip) {
    db.execute(QStringLiteral("INSERT INTO heat_cycles (channel, time, name%1) VALUES (?, ?, ?%2)")
                   .arg(ip_column(ip), ip_mark(ip)),
               with_ip({std::int64_t{channel}, time_ts, name}, ip));
}

void insert_serial_number(DB& db, const QString& serial, std::int64_t ip) {
    db.execute(QStringLiteral("INSERT INTO serial_num (serial%1) VALUES (?%2)")
                   .arg(ip_column(ip), ip_mark(ip)),
               with_ip({serial}, ip));
}

}  // namespace qx
