#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace qx {

// A heat-treatment procedure in °F, inches, minutes and °F per hour.
struct HtProcedure {
    double thickness_in = 1.0;
    double hold_min_f = 1100;
    double hold_max_f = 1200;
    double hold_minutes = 60;
    double threshold_f = 800;
    double heat_rate_max = 400;
    double cool_rate_max = 500;
    double spread_max = 150;
    bool operator==(const HtProcedure& o) const;
};

// The procedure's values by name, as the settings and a chart's record store them.
struct HtProcedureMember {
    const char* name;
    double HtProcedure::*member;
};
inline const HtProcedureMember HT_PROCEDURE_MEMBERS[] = {
    {"thickness_in", &HtProcedure::thickness_in},   {"hold_min_f", &HtProcedure::hold_min_f},
    {"hold_max_f", &HtProcedure::hold_max_f},       {"hold_minutes", &HtProcedure::hold_minutes},
    {"threshold_f", &HtProcedure::threshold_f},     {"heat_rate_max", &HtProcedure::heat_rate_max},
    {"cool_rate_max", &HtProcedure::cool_rate_max}, {"spread_max", &HtProcedure::spread_max}};

inline const QString HT_PRESET_NAME = QStringLiteral("ASME VIII UCS-56, P-No. 1");

// The preset's values for a thickness; the hold maximum and the threshold are kept from
// `base`, since the preset does not set them.
HtProcedure ht_preset_ucs56_p1(double thickness_in, const HtProcedure& base = {});

// Readings are compared over this sliding window: long enough that a controller's
// one-reading jitter does not count as a rate, short enough to catch a fast ramp.
constexpr double HT_RATE_WINDOW_S = 15 * 60;
// A drop-out is a gap of more than this many logging intervals, within the record or at
// either of its ends.
constexpr int HT_DROPOUT_INTERVALS = 3;
// A flat line lasts at least this long while the master moves.
constexpr double HT_FLAT_S = 30 * 60;
constexpr double HT_READING_MIN_F = 0;
constexpr double HT_READING_MAX_F = 2500;

// One curve as the check reads it: stored timestamps (ms) and temperatures (°F, NaN a gap).
struct HtCurve {
    QString sid;
    QString label;
    bool control = false;  // master or slave; the first control curve is the master
    std::vector<double> ts_ms;
    std::vector<double> vals;
    // Readings held elsewhere, checked instead of ts_ms and vals when set (a long chart's
    // curves are checked without a copy); they must outlive every use of the curve.
    const std::vector<double>* ts_ms_held = nullptr;
    const std::vector<double>* vals_held = nullptr;
    const std::vector<double>& times() const { return ts_ms_held ? *ts_ms_held : ts_ms; }
    const std::vector<double>& values() const { return vals_held ? *vals_held : vals; }
};

// A place a limit is broken: the curve and the stored timestamp of the reading.
struct HtPlace {
    QString sid;
    double ts_ms = 0;
    double value = 0;  // the temperature there (not a number where the curve has none)
};

// A stretch of a curve over a rate limit: from the start of the window of its first rate
// over the limit to its last reading over it, with its steepest place.
struct HtBreak {
    HtPlace peak;
    double from_ms = 0, to_ms = 0;
};

// What the check found on one curve.
struct HtCurveResult {
    QString sid;
    QString label;
    bool reached_threshold = false;           // a reading at or above the rates' threshold
    std::optional<double> heat_rate;          // largest heating rate above the threshold, °F/h
    std::optional<double> cool_rate;          // largest cooling rate, as a positive number
    std::optional<HtPlace> heat_at, cool_at;  // where the largest rates were measured
    int dropouts = 0;
    int flat_lines = 0;
    int out_of_range = 0;
    std::vector<HtBreak> heat_breaks;  // every stretch over the heating limit
    std::vector<HtBreak> cool_breaks;
    // The first place of each kind of fault, for that kind's row.
    std::optional<HtPlace> first_dropout, first_flat_line, first_out_of_range;
};

enum class HtVerdict { pass, fail, not_measured };

// One line of the result table.
struct HtCriterion {
    QString name;
    QString measured;
    QString limit;
    HtVerdict verdict = HtVerdict::not_measured;
    QString worst;                 // the curve (or curves) that stand out, by label
    std::optional<HtPlace> place;  // where the limit is broken, else where the value was found
};

// Why the longest hold ended: at the first master reading after it a control curve was
// above or below the band or had no reading, the master dropped out, or the record ended.
struct HtHoldExit {
    enum Kind { above, below, no_reading, dropout, record_end };
    Kind kind = above;
    QString sid;
    QString label;
    double ts_ms = 0;
    std::optional<double> value;  // the curve's temperature there, when it has one
};

// The hold's place among the criteria.
constexpr std::size_t HT_HOLD_CRITERION = 2;

struct HtResult {
    std::vector<HtCurveResult> curves;
    std::vector<HtCriterion> criteria;  // heating, cooling, hold, spread, drop-outs, flat, range
    std::optional<double> hold_start_ms, hold_end_ms;  // the longest stretch in the band
    std::optional<double> spread;                      // largest spread during it, °F
    std::optional<HtHoldExit> hold_exit;
    bool passed() const;
};

// Checks the curves against the procedure.
HtResult ht_check(const std::vector<HtCurve>& curves, const HtProcedure& procedure);

// The logging interval of a curve: the median step between its readings, in seconds.
double ht_logging_interval_s(const std::vector<double>& ts_ms);

QString ht_verdict_text(HtVerdict verdict);
// A stored timestamp as the local wall-clock time "YYYY-MM-DD HH:MM", with its UTC offset
// ("2024-10-27 02:30 +01:00") in an hour the clock shows twice.
QString ht_time_text(double ts_ms);
// "Ch 3 above 1200 °F at 14:12 (1204.5 °F)": why the hold ended, in local wall-clock time
// (with its offset in an hour the clock shows twice).
QString ht_hold_exit_text(const HtHoldExit& exit, const HtProcedure& procedure);
// The "Worst curve" text of a criterion, as the panel and the record show it: a hold too
// short says why it ended, the other criteria name their curves.
QString ht_worst_text(const HtResult& result, std::size_t criterion, const HtProcedure& procedure);
// "1 h 30 min" for a duration in minutes, the minutes to `decimals` places ("1 h 1.2 min").
QString ht_duration_text(double minutes, int decimals = 0);
// A procedure's duration: in whole minutes, or to its tenth where it is not a whole minute,
// so that a limit of 61.2 minutes is not printed as the 61 minutes that fail it.
QString ht_limit_duration_text(double minutes);

}  // namespace qx
