#include "app/curve_reading.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#include "app/progress.h"
#include "app/refresh.h"
#include "store/controller_db.h"
#include "store/local_time.h"

namespace qx {

namespace {

// Appends the readings of `from` (which follow those of `to`) to `to`.
void append_readings(CurveSeries& to, const CurveSeries& from) {
    to.dts.insert(to.dts.end(), from.dts.begin(), from.dts.end());
    to.dts_ORIG.insert(to.dts_ORIG.end(), from.dts_ORIG.begin(), from.dts_ORIG.end());
    to.vals.insert(to.vals.end(), from.vals.begin(), from.vals.end());
    to.integral.insert(to.integral.end(), from.integral.begin(), from.integral.end());
}

// The readings of a stretch of rows, gathered per curve as they come.
struct CurveRows {
    struct Pending {
        CurveSeries curve;
        bool ordered = true;  // times never go back
    };
    std::map<std::pair<std::int64_t, std::int64_t>, Pending> curves;
    std::set<QString> slave_texts;
    // The curves of channel indexes below 64 found without a look-up in the map: rows of
    // consecutive channels follow each other, so each row is another curve's.
    static constexpr std::int64_t QUICK_CHANNELS = 64;
    std::array<Pending*, 2 * QUICK_CHANNELS> quick{};

    // Takes one row (type, channel, time, value, id[, slaves]).
    void add(const Cells& row, bool slave_search) {
        const std::int64_t type = row.to_integer(0);
        if (type != 0 && type != 4) {
            return;
        }
        const std::optional<double> time = row.finite(2);
        if (!time || !valid_reading_time(*time)) {
            return;  // a damaged row cannot be placed on the time axis
        }
        if (slave_search) {
            const Value slaves = row.value(5);
            if (const auto* text = std::get_if<QString>(&slaves); text && !text->isEmpty()) {
                slave_texts.insert(*text);
            }
        }
        const std::int64_t channel = row.to_integer(1);
        Pending* pending = nullptr;
        if (channel >= 0 && channel < QUICK_CHANNELS) {
            Pending*& known = quick[std::size_t((type == 4 ? QUICK_CHANNELS : 0) + channel)];
            if (!known) {
                known = &curves[{type, channel}];
            }
            pending = known;
        } else {
            pending = &curves[{type, channel}];
        }
        CurveSeries& curve = pending->curve;
        pending->ordered =
            pending->ordered && (curve.dts_ORIG.empty() || curve.dts_ORIG.back() <= *time);
        curve.dts.push_back(get_localdt_from_ts(*time));
        curve.dts_ORIG.push_back(*time);
        // A value that is not a finite number is a gap in the curve, never a reading of 0.
        curve.vals.push_back(row.finite(3).value_or(std::numeric_limits<double>::quiet_NaN()));
        curve.integral.push_back(row.integer(3));
    }

    // Appends the rows of the stretch that follows this one.
    void append(CurveRows&& later) {
        for (auto& [key, pending] : later.curves) {
            Pending& mine = curves[key];
            CurveSeries& to = mine.curve;
            const CurveSeries& from = pending.curve;
            mine.ordered = mine.ordered && pending.ordered &&
                           (to.dts_ORIG.empty() || from.dts_ORIG.empty() ||
                            to.dts_ORIG.back() <= from.dts_ORIG.front());
            append_readings(to, from);
        }
        slave_texts.merge(later.slave_texts);
    }
};

std::int64_t parallel_read_min_rows = 2'000'000;

// The largest row id the last scan read up to (none: no rows in its range): rows added to
// the file after it lie beyond.
std::optional<std::int64_t> scanned_to_row_id;

// The rows of the readings query, read in two halves side by side when the range spans
// many rows (the second half on its own read-only connection on another thread), which
// halves the wait on a long range; the halves are joined in row order, so the result is
// that of one scan. The progress bar advances by the rows covered.
CurveRows scan_curve_rows(DB& db, const std::vector<int>& control_ids,
                          const std::vector<int>& tc_ids, double start, double end,
                          bool slave_search, SlowWork& work, int steps) {
    const ControllerScope scope = current_scope();
    const IdSpan span = readings_id_span(db, start, end);
    scanned_to_row_id =
        span.first <= span.last ? std::optional<std::int64_t>(span.last) : std::nullopt;
    // Ids of a damaged file may lie anywhere in 64 bits: widths are counted as doubles.
    const double width = double(span.last) - double(span.first) + 1;
    std::unique_ptr<DB> other;
    if (path_names_open_file(db) && width >= double(parallel_read_min_rows) && width >= 2) {
        try {
            other = std::make_unique<DB>(db.path(), false, true);
        } catch (const DatabaseError&) {
            other.reset();  // read it all here instead
        }
    }
    IdSpan mine = span, theirs;
    if (other) {
        mine.last = std::int64_t(std::uint64_t(span.first) +
                                 (std::uint64_t(span.last) - std::uint64_t(span.first)) / 2);
        theirs = IdSpan{mine.last + 1, span.last};
    }
    std::atomic<double> my_done{0}, their_done{0};
    std::atomic<bool> stop{false};
    int told = 0;
    auto tell = [&] {
        const double done = (my_done + their_done) / std::max(width, 1.0);
        const int reached = int(std::clamp(done, 0.0, 1.0) * steps);
        for (; told < reached; ++told) {
            work.step();
        }
    };
    auto scan = [&](DB& conn, IdSpan ids, CurveRows& rows, std::atomic<double>& done, bool here) {
        std::int64_t count = 0;
        scan_readings_in(
            conn, scope, control_ids, tc_ids, start, end, ids,
            [&](const Cells& row) {
                rows.add(row, slave_search);
                if (++count % 16384 == 0) {
                    done = double(row.to_integer(4)) - double(ids.first);
                    if (here) {
                        tell();
                    }
                }
                return !stop;
            },
            slave_search);
        done = double(ids.last) - double(ids.first) + 1;
    };
    CurveRows first, second;
    std::future<void> helper;
    if (other) {
        helper = std::async(std::launch::async,
                            [&] { scan(*other, theirs, second, their_done, false); });
    }
    try {
        scan(db, mine, first, my_done, true);
    } catch (...) {
        stop = true;
        if (helper.valid()) {
            helper.wait();
        }
        throw;
    }
    if (helper.valid()) {
        while (helper.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            tell();
        }
        helper.get();  // a failure there is this read's failure
        first.append(std::move(second));
    }
    tell();
    for (; told < steps; ++told) {
        work.step();
    }
    return first;
}

// The readings of a range: one series per curve, in time order; found slave items
// collected. The rows are read as they lie in the file and each curve is put in time order
// afterwards (a stable sort, only where the file's order is not already that), which on a
// long range is several times faster than records sorted by SQLite.
CurveMap read_curves(DB& db, const std::vector<int>& control_ids, const std::vector<int>& tc_ids,
                     double start, double end, bool slave_search, std::set<QString>& found_slaves,
                     SlowWork& work, int steps) {
    CurveRows rows =
        scan_curve_rows(db, control_ids, tc_ids, start, end, slave_search, work, steps);
    for (const QString& slaves : rows.slave_texts) {
        for (const QString& item : slaves.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            found_slaves.insert(item.trimmed());
        }
    }
    CurveMap series;
    for (auto& [key, pending] : rows.curves) {
        const auto& table = key.first == 0 ? CH_IDS : TC_IDS;
        const std::optional<QString> sid = ID_TO_NAME(table, key.second);
        if (!sid) {
            continue;  // a channel index the program has no curve name for
        }
        CurveSeries& curve = pending.curve;
        curve.channel_db_id = static_cast<int>(key.second);
        if (!pending.ordered) {
            std::vector<std::size_t> order(curve.dts_ORIG.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return curve.dts_ORIG[a] < curve.dts_ORIG[b];
            });
            CurveSeries sorted = curve;
            for (std::size_t i = 0; i < order.size(); ++i) {
                sorted.dts[i] = curve.dts[order[i]];
                sorted.dts_ORIG[i] = curve.dts_ORIG[order[i]];
                sorted.vals[i] = curve.vals[order[i]];
                sorted.integral[i] = curve.integral[order[i]];
            }
            curve = std::move(sorted);
        }
        series.set(*sid, std::move(curve));
    }
    return series;
}

// The readings last read and what they were read for.
struct KeptReadings {
    int zone = 0;
    std::int64_t data_version = 0;
    ControllerScope scope;
    std::vector<int> control_ids, tc_ids;
    double from = 0, to = 0;
    CurveMap curves;
    std::optional<std::int64_t> to_row_id;
};

// The row id bound of the readings read_chart_curves gave last.
std::optional<std::int64_t> given_to_row_id;

std::optional<std::int64_t> larger(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    return a && b ? std::max(*a, *b) : a ? a : b;
}

std::optional<KeptReadings> kept;
std::int64_t kept_readings_max = 6'000'000;
// Marks the connection the kept readings came from: a connection opened later, even at
// the same address, lacks it.
const std::string KEPT_MARK = "kept_readings_come_from_here";

std::int64_t data_version(DB& db) {
    return to_int(
        db.get_rows(QStringLiteral("PRAGMA data_version")).front().columns().front().second);
}

bool same_scope(const ControllerScope& a, const ControllerScope& b) {
    return a.multi_db == b.multi_db && a.ip == b.ip;
}

std::size_t readings_in(const CurveMap& curves) {
    std::size_t n = 0;
    for (const auto& [sid, curve] : curves) {
        n += curve.dts_ORIG.size();
    }
    return n;
}

// The readings of [from, to] of each curve (curves without any are left out).
CurveMap slice(const CurveMap& curves, double from, double to) {
    CurveMap out;
    for (const auto& [sid, curve] : curves) {
        const auto& t = curve.dts_ORIG;
        const auto a = std::size_t(std::lower_bound(t.begin(), t.end(), from) - t.begin());
        const auto b = std::size_t(std::upper_bound(t.begin(), t.end(), to) - t.begin());
        if (a >= b) {
            continue;
        }
        CurveSeries part;
        part.channel_db_id = curve.channel_db_id;
        part.dts.assign(curve.dts.begin() + long(a), curve.dts.begin() + long(b));
        part.dts_ORIG.assign(t.begin() + long(a), t.begin() + long(b));
        part.vals.assign(curve.vals.begin() + long(a), curve.vals.begin() + long(b));
        part.integral.assign(curve.integral.begin() + long(a), curve.integral.begin() + long(b));
        out.set(sid, std::move(part));
    }
    return out;
}

// Curves in the order a read gives them: control channels, then thermocouples, each by
// channel index.
void put_in_read_order(CurveMap& curves) {
    std::vector<std::pair<QString, CurveSeries>> items;
    for (auto& [sid, curve] : curves) {
        items.emplace_back(sid, std::move(curve));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const bool a_tc = !CH_IDS.contains(a.first), b_tc = !CH_IDS.contains(b.first);
        return a_tc != b_tc ? b_tc : a.second.channel_db_id < b.second.channel_db_id;
    });
    curves = CurveMap();
    for (auto& [sid, curve] : items) {
        curves.set(sid, std::move(curve));
    }
}

// `earlier`, then `later` (each curve's readings of `later` all come after its own).
void join(CurveMap& earlier, const CurveMap& later) {
    for (const auto& [sid, from] : later) {
        CurveSeries& to = earlier[sid];
        to.channel_db_id = from.channel_db_id;
        append_readings(to, from);
    }
}

}  // namespace

bool path_names_open_file(DB& db) {
    struct stat st {};
    if (::stat(QFile::encodeName(db.path()).constData(), &st) != 0) {
        return false;
    }
    const std::string noted = "opened_file_noted";
    const std::string identity =
        "opened_file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    if (!db.memo.count(noted)) {
        db.memo[noted] = true;
        db.memo[identity] = true;
    }
    return db.memo.count(identity) > 0;
}

CurveMap read_chart_curves(DB& db, const std::vector<int>& control_ids,
                           const std::vector<int>& tc_ids, double start, double end,
                           bool slave_search, std::set<QString>& found_slaves, SlowWork& work,
                           int steps) {
    given_to_row_id.reset();
    scanned_to_row_id.reset();
    if (slave_search || kept_readings_max == 0) {
        CurveMap read = read_curves(db, control_ids, tc_ids, start, end, slave_search, found_slaves,
                                    work, steps);
        given_to_row_id = scanned_to_row_id;
        return read;
    }
    // Taken out while it is extended: the progress bar lets events run meanwhile, and a
    // refresh they start finds nothing kept rather than readings half joined.
    std::optional<KeptReadings> held = std::exchange(kept, std::nullopt);
    KeptReadings now{local_time_generation(),
                     data_version(db),
                     current_scope(),
                     control_ids,
                     tc_ids,
                     start,
                     end,
                     {},
                     std::nullopt};
    const bool usable = held && db.memo.count(KEPT_MARK) && held->zone == now.zone &&
                        held->data_version == now.data_version &&
                        same_scope(held->scope, now.scope) && held->control_ids == control_ids &&
                        held->tc_ids == tc_ids && start <= held->to && end >= held->from;
    if (!usable) {
        held.reset();
        now.curves =
            read_curves(db, control_ids, tc_ids, start, end, false, found_slaves, work, steps);
        now.to_row_id = given_to_row_id = scanned_to_row_id;
        if (readings_in(now.curves) > std::size_t(kept_readings_max)) {
            return std::move(now.curves);
        }
        db.memo[KEPT_MARK] = true;
        kept = std::move(now);
        return kept->curves;
    }
    // Only what the kept readings lack is read; readings at their ends are kept already.
    const int before_steps = steps / 2;
    if (start < held->from) {
        CurveMap before = read_curves(db, control_ids, tc_ids, start, held->from, false,
                                      found_slaves, work, before_steps);
        held->to_row_id = larger(held->to_row_id, scanned_to_row_id);
        CurveMap joined = slice(before, start, std::nextafter(held->from, start));
        join(joined, held->curves);
        held->curves = std::move(joined);
        held->from = start;
    } else {
        for (int i = 0; i < before_steps; ++i) {
            work.step();
        }
    }
    if (end > held->to) {
        CurveMap after = read_curves(db, control_ids, tc_ids, held->to, end, false, found_slaves,
                                     work, steps - before_steps);
        held->to_row_id = larger(held->to_row_id, scanned_to_row_id);
        join(held->curves, slice(after, std::nextafter(held->to, end), end));
        held->to = end;
    } else {
        for (int i = before_steps; i < steps; ++i) {
            work.step();
        }
    }
    put_in_read_order(held->curves);
    given_to_row_id = held->to_row_id;
    CurveMap shown = slice(held->curves, start, end);
    if (readings_in(held->curves) > std::size_t(kept_readings_max)) {
        held->curves = shown;
        held->from = start;
        held->to = end;
    }
    kept = std::move(held);
    return shown;
}

void forget_kept_readings() {
    kept.reset();
}

std::optional<std::int64_t> readings_to_row_id() {
    return given_to_row_id;
}

std::int64_t set_parallel_read_min_rows(std::int64_t rows) {
    return std::exchange(parallel_read_min_rows, rows);
}

std::int64_t set_kept_readings_max(std::int64_t readings) {
    return std::exchange(kept_readings_max, readings);
}

}  // namespace qx
