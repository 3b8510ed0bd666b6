#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qx {

// One reading of a curve: stored timestamp (ms) and value; a value that is not a finite
// number is a gap.
struct Reading {
    double time = 0;
    double value = 0;
    bool operator==(const Reading& o) const;  // NaN equals NaN: a gap is a gap
};

// What a line chart needs of a stretch of finite readings in time order (the M4 rule):
// the first and the last reading, the lowest and the highest one with their times. Ties
// go to the earliest reading.
struct M4 {
    bool any = false;
    Reading first, last, low, high;
    bool low_first = true;  // the lowest reading comes no later than the highest
    void add(const Reading& r);
    // Another stretch that follows this one.
    void merge(const M4& later);
    // The distinct readings, in reading order.
    std::vector<Reading> points() const;
    bool operator==(const M4& o) const;
};

// A time bucket of one level: the readings with floor(time / width) == index.
struct LodBucket {
    std::int64_t index = 0;
    M4 m4;             // of the finite readings; also spans the gaps' times
    bool gap = false;  // holds a reading that is not a number
    bool operator==(const LodBucket& o) const;
};

// The level-of-detail summary of one curve: buckets of LOD_LEVELS widths, each four times
// the one below, built from the readings in row-id order. A line chart of any range is
// drawn from it exactly (see select_m4) as long as the readings' times never go back.
constexpr int LOD_LEVELS = 7;
constexpr double LOD_FINEST_MS = 1048576.0;  // about 17.5 minutes
double lod_width_ms(int level);

struct CurveLod {
    std::array<std::vector<LodBucket>, LOD_LEVELS> levels;
    bool any = false;
    bool in_time_order = true;  // false: not drawn from (its buckets are dropped)
    // Of every reading, gaps too; both 0 once out of time order.
    double first_time = 0;
    double last_time = 0;

    void add(const Reading& r);
    // The readings of a later stretch of rows, read on their own.
    void append(const CurveLod& later);
    bool usable() const { return any && in_time_order; }
    std::size_t memory_bytes() const;
    bool operator==(const CurveLod& o) const;
};

// A curve of a controller file: address (-1 in a file without ip), type (0 control
// channel, 4 thermocouple) and channel index.
struct CurveKey {
    std::int64_t address = -1;
    int type = 0;
    int channel = 0;
    bool operator<(const CurveKey& o) const;
    bool operator==(const CurveKey& o) const;
};

using LodSummary = std::map<CurveKey, CurveLod>;
void append_lod(LodSummary& summary, const LodSummary& later);

// What a chart of the readings in [from_ts, to_ts] needs, column by column. `column` gives
// the pixel column of a stored timestamp; it must follow the timestamps wherever the
// local clock does (columns are counted on the chart's local time axis). `readings` gives
// the curve's readings with times in [from, to], in row-id order: it is asked only for the
// finest buckets that straddle a column edge, the range's ends, a gap, or a change of the
// clock.
struct M4Query {
    double from_ts = 0;
    double to_ts = 0;
    std::function<std::int64_t(double ts)> column;
    std::function<std::vector<Reading>(double from, double to)> readings;
};

// The readings a chart draws the same line from as from all readings in the range: for
// each run of consecutive finite readings in one column, the M4 points of that run, and
// one gap (NaN at the first non-number's time) where readings that are not numbers stand.
std::vector<Reading> select_m4(const CurveLod& lod, const M4Query& query);
// The same from all readings of the curve (in row-id order); what select_m4 must equal.
std::vector<Reading> m4_of_readings(const std::vector<Reading>& readings, const M4Query& query);
// The finest buckets select_m4 asks readings for, as [from, to] time spans in order.
std::vector<std::pair<double, double>> spans_needing_readings(const CurveLod& lod,
                                                              const M4Query& query);

}  // namespace qx
