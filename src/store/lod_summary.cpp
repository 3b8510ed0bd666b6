/*
 * Keeps, for each curve, buckets at LOD_LEVELS widths, each four times the one below, holding the
 * M4 of their finite readings and whether a non-number fell in them, and uses them to choose the
 * points a line chart needs. CurveLod::add and append build the buckets from readings in time
 * order; a reading or stretch that goes back in time empties the buckets and marks the curve
 * unusable. select_m4 drives Walk from the widest level down. Buckets lying whole in one column
 * and one clock feed their M4 to Runs. Finest buckets that do not are read reading by reading
 * through M4Query::readings. spans_needing_readings repeats that walk only to list the raw spans,
 * and m4_of_readings feeds every reading to Runs as the result select_m4 must match.
 */
#include "store/lod_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "store/local_time.h"

namespace qx {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Between two instants with the same offset no more apart than this, the local clock
// never changed: a year's two changes lie further apart.
constexpr double SAME_CLOCK_SPAN_MS = 120.0 * 86400.0 * 1000.0;
// The widest level is LOD_FINEST_MS·4^6 wide, so the first and last readings of any bucket lie
// less than SAME_CLOCK_SPAN_MS apart, and within() may judge the clock by the offsets at those two
// readings alone.
static_assert(LOD_FINEST_MS * 4096.0 < SAME_CLOCK_SPAN_MS, "the widest bucket must be shorter");

std::int64_t bucket_index(double time, int level) {
    // floor keeps negative times in the bucket below zero: at level 0, time 2,500,000 gives index
    // 2 and time -1 gives index -1, not 0.
    return std::int64_t(std::floor(time / lod_width_ms(level)));
}

// Joins the bucket where an earlier summary ends with the same-index bucket where a later one
// starts: the M4s merge in reading order and a gap in either stays a gap.
void merge_bucket(LodBucket& into, const LodBucket& later) {
    if (!into.m4.any) {
        into.m4 = later.m4;
    } else if (later.m4.any) {
        into.m4.merge(later.m4);
    }
    into.gap = into.gap || later.gap;
}

int offset_at(double ts) {
    // Flooring to whole seconds puts -500 ms in second -1, the second that holds it.
    return utc_offset_at(std::int64_t(std::floor(ts / 1000.0)));
}

// Collects the points of the runs of consecutive finite readings of one column, in
// reading order, from whole buckets and single readings alike.
class Runs {
public:
    explicit Runs(const M4Query& query) : query_(query) {}

    // A non-number closes the open run and puts a NaN at its time only if it is the first of a row
    // of non-numbers, so each gap yields one NaN; a finite reading is folded in as a one-reading
    // M4.
    void reading(const Reading& r) {
        if (!std::isfinite(r.value)) {
            flush();
            if (!after_gap_) {
                put({r.time, NaN});
            }
            after_gap_ = true;
            return;
        }
        M4 one;
        one.add(r);
        fold(one, query_.column(r.time));
    }
    // Joins the open run only when the column matches; a gap closes the run, so two runs of one
    // column split by a gap stay apart. Clearing after_gap_ lets the next non-number put a new
    // NaN.
    void fold(const M4& m4, std::int64_t column) {
        if (open_ && column == column_) {
            run_.merge(m4);
        } else {
            flush();
            open_ = true;
            column_ = column;
            run_ = m4;
        }
        after_gap_ = false;
    }
    std::vector<Reading> finish() {
        flush();
        return std::move(out_);
    }

private:
    // Emits the open run as its M4 points; nothing when no run is open.
    void flush() {
        if (open_) {
            for (const Reading& r : run_.points()) {
                put(r);
            }
        }
        open_ = false;
    }
    void put(const Reading& r) {
        // Drops a point equal to the one put just before it, NaN gaps included.
        if (out_.empty() || !(out_.back() == r)) {
            out_.push_back(r);
        }
    }

    const M4Query& query_;
    std::vector<Reading> out_;
    bool open_ = false;
    bool after_gap_ = false;
    std::int64_t column_ = 0;
    M4 run_;
};

// Walks the buckets over the query's range from the widest level down, in time order:
// `whole` gets each bucket that lies in one column, `raw` each finest bucket that does
// not, as the time span [from, to] whose readings with times before `before` it holds.
class Walk {
public:
    using Whole = std::function<void(const LodBucket&, std::int64_t column)>;
    using Raw = std::function<void(double from, double to, double before)>;

    Walk(const CurveLod& lod, const M4Query& query, Whole whole, Raw raw)
        : lod_(lod), query_(query), whole_(std::move(whole)), raw_(std::move(raw)) {}

    void run() {
        // An unusable summary or an empty range, from_ts > to_ts, yields nothing.
        if (!lod_.usable() || !(query_.from_ts <= query_.to_ts)) {
            return;
        }
        const int top = LOD_LEVELS - 1;
        // The +1 is needed because visit takes a half-open index range; this makes it hold the top
        // bucket of to_ts.
        visit(top, bucket_index(query_.from_ts, top), bucket_index(query_.to_ts, top) + 1);
    }

private:
    // The buckets of `level` with index in [from_index, to_index).
    void visit(int level, std::int64_t from_index, std::int64_t to_index) {
        const std::vector<LodBucket>& buckets = lod_.levels[std::size_t(level)];
        // Buckets exist only where readings fell and are pushed in rising index order, so a binary
        // search finds the first one at or after from_index.
        auto it = std::lower_bound(
            buckets.begin(), buckets.end(), from_index,
            [](const LodBucket& b, std::int64_t index) { return b.index < index; });
        for (; it != buckets.end() && it->index < to_index; ++it) {
            bucket(level, *it);
        }
    }

    void bucket(int level, const LodBucket& b) {
        const double width = lod_width_ms(level);
        const double start = double(b.index) * width, end = start + width;
        // A bucket spans [start, end): one that ends at from_ts or starts after to_ts holds
        // nothing in range.
        if (end <= query_.from_ts || start > query_.to_ts) {
            return;
        }
        // A bucket with a non-number, or with only non-numbers, is never taken whole: it is split
        // down to level 0 and read raw, so gaps land at their own times.
        if (!b.gap && b.m4.any) {
            // With no gap and times in order, first and last bound every reading of the bucket, so
            // none of them is in range.
            if (b.m4.last.time < query_.from_ts || b.m4.first.time > query_.to_ts) {
                return;
            }
            if (within(b)) {
                // within() has shown first and last share a column, so the column of first stands
                // for every reading in the bucket.
                whole_(b, query_.column(b.m4.first.time));
                return;
            }
        }
        if (level == 0) {
            // The raw span is clipped to the range. Its end may equal the bucket's end, so
            // `before` = end keeps out a reading at exactly that time, which belongs to the next
            // bucket. For example, readings at 1,048,576 are left to bucket 1.
            raw_(std::max(start, query_.from_ts), std::min(end, query_.to_ts), end);
            return;
        }
        // The four children of bucket i one level down are 4i to 4i+3; level-1 bucket 3 covers
        // level-0 buckets 12 to 15, and floor keeps this true for negative indices.
        visit(level - 1, b.index * 4, b.index * 4 + 4);
    }

    // In the range and in one column, on one clock (so the column follows the times).
    bool within(const LodBucket& b) const {
        const double first = b.m4.first.time, last = b.m4.last.time;
        // Equal offsets at both ends mean no clock change in between, and since columns follow
        // times, equal columns at both ends put every reading between in that column.
        return first >= query_.from_ts && last <= query_.to_ts &&
               offset_at(first) == offset_at(last) && query_.column(first) == query_.column(last);
    }

    const CurveLod& lod_;
    const M4Query& query_;
    Whole whole_;
    Raw raw_;
};

}  // namespace

bool Reading::operator==(const Reading& o) const {
    return time == o.time && (value == o.value || (std::isnan(value) && std::isnan(o.value)));
}

void M4::add(const Reading& r) {
    // Building a one-reading M4 and merging it keeps the tie and order rules in merge alone.
    M4 one;
    one.any = true;
    one.first = one.last = one.low = one.high = r;
    merge(one);
}

void M4::merge(const M4& later) {
    if (!later.any) {
        return;
    }
    if (!any) {
        *this = later;
        return;
    }
    // Strict comparisons keep the earlier extreme on ties.
    const bool low_later = later.low.value < low.value;
    const bool high_later = later.high.value > high.value;
    // When both extremes come from later, later's own order holds. When only one does, it comes
    // after the one kept: a later high means the low came first, and a later low the reverse.
    if (low_later && high_later) {
        low_first = later.low_first;
    } else if (low_later || high_later) {
        low_first = high_later;
    }
    if (low_later) {
        low = later.low;
    }
    if (high_later) {
        high = later.high;
    }
    // first stays with the earlier stretch; last always comes from later.
    last = later.last;
}

std::vector<Reading> M4::points() const {
    std::vector<Reading> out;
    if (!any) {
        return out;
    }
    // The two extremes go between first and last in the order they were read; a one-reading M4
    // gives a single point, since its four are equal.
    for (const Reading& r : {first, low_first ? low : high, low_first ? high : low, last}) {
        if (out.empty() || !(out.back() == r)) {
            out.push_back(r);
        }
    }
    return out;
}

bool M4::operator==(const M4& o) const {
    // Two empty M4s are equal whatever their other fields hold.
    return any == o.any && (!any || (first == o.first && last == o.last && low == o.low &&
                                     high == o.high && low_first == o.low_first));
}

bool LodBucket::operator==(const LodBucket& o) const {
    return index == o.index && m4 == o.m4 && gap == o.gap;
}

double lod_width_ms(int level) {
    // ldexp by 2·level multiplies by 4^level: level 2 is 16 · 1,048,576 = 16,777,216 ms.
    return std::ldexp(LOD_FINEST_MS, 2 * level);
}

void CurveLod::add(const Reading& r) {
    // Once out of order, further readings are ignored: the summary stays empty and unusable.
    if (!in_time_order) {
        return;
    }
    // Equal times are allowed; only a step back empties the buckets and zeroes first_time and
    // last_time.
    if (any && r.time < last_time) {
        *this = CurveLod{};
        any = true;
        in_time_order = false;
        return;
    }
    if (!any) {
        first_time = r.time;
    }
    any = true;
    last_time = r.time;
    const bool finite = std::isfinite(r.value);
    for (int level = 0; level < LOD_LEVELS; ++level) {
        std::vector<LodBucket>& buckets = levels[std::size_t(level)];
        const std::int64_t index = bucket_index(r.time, level);
        // With times not going back, indices only rise, so a new index always means a new bucket
        // at the end.
        if (buckets.empty() || buckets.back().index != index) {
            buckets.push_back(LodBucket{index, M4{}, false});
        }
        if (finite) {
            buckets.back().m4.add(r);
        } else {
            // A non-number leaves the M4 as it is and only marks the bucket.
            buckets.back().gap = true;
        }
    }
}

void CurveLod::append(const CurveLod& later) {
    if (!later.any) {
        return;
    }
    if (!any) {
        *this = later;
        return;
    }
    // The later stretch must start no earlier than this one ends; an equal time is allowed.
    if (!in_time_order || !later.in_time_order || later.first_time < last_time) {
        *this = CurveLod{};
        any = true;
        in_time_order = false;
        return;
    }
    for (std::size_t level = 0; level < levels.size(); ++level) {
        std::vector<LodBucket>& buckets = levels[level];
        auto from = later.levels[level].begin();
        // Only the last bucket here and the first of later can share an index; they are merged and
        // the rest copied after.
        if (from != later.levels[level].end() && !buckets.empty() &&
            buckets.back().index == from->index) {
            merge_bucket(buckets.back(), *from);
            ++from;
        }
        buckets.insert(buckets.end(), from, later.levels[level].end());
    }
    // first_time stays that of the earlier stretch.
    last_time = later.last_time;
}

std::size_t CurveLod::memory_bytes() const {
    std::size_t bytes = sizeof(CurveLod);
    for (const auto& buckets : levels) {
        // capacity counts the space each vector holds, not only the buckets in use.
        bytes += buckets.capacity() * sizeof(LodBucket);
    }
    return bytes;
}

bool CurveLod::operator==(const CurveLod& o) const {
    return any == o.any && in_time_order == o.in_time_order && first_time == o.first_time &&
           last_time == o.last_time && levels == o.levels;
}

bool CurveKey::operator<(const CurveKey& o) const {
    // Keys order by address, then type, then channel.
    return std::tie(address, type, channel) < std::tie(o.address, o.type, o.channel);
}

bool CurveKey::operator==(const CurveKey& o) const {
    return address == o.address && type == o.type && channel == o.channel;
}

void append_lod(LodSummary& summary, const LodSummary& later) {
    for (const auto& [key, lod] : later) {
        // operator[] adds an empty summary for a new key, which append then replaces with a copy
        // of later's.
        summary[key].append(lod);
    }
}

std::vector<Reading> select_m4(const CurveLod& lod, const M4Query& query) {
    Runs runs(query);
    Walk(
        lod, query, [&](const LodBucket& b, std::int64_t column) { runs.fold(b.m4, column); },
        [&](double from, double to, double before) {
            for (const Reading& r : query.readings(from, to)) {
                // Readings are filtered again to the clipped span, and those at the bucket's end
                // are left to the next bucket.
                if (r.time >= from && r.time <= to && r.time < before) {
                    runs.reading(r);
                }
            }
        })
        .run();
    return runs.finish();
}

std::vector<Reading> m4_of_readings(const std::vector<Reading>& readings, const M4Query& query) {
    Runs runs(query);
    for (const Reading& r : readings) {
        // Every reading in range is taken in row order, with no buckets.
        if (r.time >= query.from_ts && r.time <= query.to_ts) {
            runs.reading(r);
        }
    }
    return runs.finish();
}

std::vector<std::pair<double, double>> spans_needing_readings(const CurveLod& lod,
                                                              const M4Query& query) {
    std::vector<std::pair<double, double>> spans;
    Walk(
        lod, query, [](const LodBucket&, std::int64_t) {},
        [&](double from, double to, double) { spans.emplace_back(from, to); })
        .run();
    return spans;
}

}  // namespace qx
