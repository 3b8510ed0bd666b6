#include "report/ht_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/local_time.h"
#include "store/parallel.h"

namespace qx {

namespace {

// A flat line only counts while the master changes by more than this.
constexpr double MASTER_MOVES_F = 10;
constexpr double MS = 1000;

// Measured values equal to a limit pass even after rounding in the arithmetic.
bool over(double value, double limit) {
    return value > limit + 1e-6 * std::max(1.0, std::abs(limit));
}
bool under(double value, double limit) {
    return value < limit - 1e-6 * std::max(1.0, std::abs(limit));
}

// A damaged reading far off any temperature (1e300) reads in a dozen characters rather
// than in 300 digits.
QString number_text(double value, int decimals = 1) {
    return std::abs(value) < 1e12 ? QString::number(value, 'f', decimals)
                                  : QString::number(value, 'g', 6);
}
// The decimals from `decimals` on that tell a value over or under its limit apart from the
// limit in print: a spread of 150.4 °F that fails "≤ 150 °F" is not shown as "150 °F".
int decimals_apart(double value, double limit, int decimals) {
    const int most = decimals + 4;
    while (decimals < most && number_text(value, decimals) == number_text(limit, decimals)) {
        ++decimals;
    }
    return decimals;
}
long long power_of_ten(int decimals) {
    long long scale = 1;
    for (int d = 0; d < decimals; ++d) {
        scale *= 10;
    }
    return scale;
}
// A procedure's duration is printed to its tenth of a minute where it has one.
int limit_minute_decimals(double minutes) {
    return std::llround(minutes * 10) % 10 == 0 ? 0 : 1;
}
// The decimals of a minute that print a hold on the same side of its limit as it is: rounded
// to whole minutes, a short 59.7 would read as a limit of "1 h", and a long enough 60.42 as
// less than "1 h 0.4 min".
int minute_decimals(double minutes, double limit, bool short_of_it) {
    const int limit_decimals = limit_minute_decimals(limit);
    int decimals = 0;
    for (; decimals < 4; ++decimals) {
        const int common = std::max(decimals, limit_decimals);
        const long long shown = std::llround(minutes * double(power_of_ten(decimals))) *
                                power_of_ten(common - decimals);
        const long long shown_limit = std::llround(limit * double(power_of_ten(limit_decimals))) *
                                      power_of_ten(common - limit_decimals);
        if (short_of_it ? shown < shown_limit : shown >= shown_limit) {
            break;
        }
    }
    return decimals;
}
QString rate_text(double value, int decimals = 1) {
    return number_text(value, decimals) + QStringLiteral(" \u00b0F/h");
}
QString temp_text(double value, int decimals = 0) {
    return number_text(value, decimals) + QStringLiteral(" \u00b0F");
}

// The finite readings of a curve.
struct Readings {
    std::vector<double> t;  // seconds
    std::vector<double> v;
};
Readings finite_readings(const HtCurve& curve) {
    Readings out;
    const std::vector<double>& ts = curve.times();
    const std::vector<double>& vals = curve.values();
    const std::size_t n = std::min(ts.size(), vals.size());
    out.t.reserve(n);
    out.v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isfinite(vals[i]) && std::isfinite(ts[i])) {
            out.t.push_back(ts[i] / MS);
            out.v.push_back(vals[i]);
        }
    }
    return out;
}

// The value of a curve near a time, for times asked in ascending order.
class Sampler {
public:
    Sampler(const Readings& r, double tolerance_s) : r_(r), tol_(tolerance_s) {}
    std::optional<double> at(double t) {
        while (k_ + 1 < r_.t.size() && std::abs(r_.t[k_ + 1] - t) <= std::abs(r_.t[k_] - t)) {
            ++k_;
        }
        if (r_.t.empty() || std::abs(r_.t[k_] - t) > tol_) {
            return std::nullopt;
        }
        return r_.v[k_];
    }

private:
    const Readings& r_;
    double tol_;
    std::size_t k_ = 0;
};

struct Rates {
    bool above = false;  // a reading at or above the threshold
    std::optional<double> heat, cool;
    std::optional<HtPlace> heat_at, cool_at;
    std::vector<HtBreak> heat_breaks, cool_breaks;
};

// A stretch of readings over a limit: where it starts and ends, and its peak.
struct Run {
    bool open = false;
    double rate = 0;
    HtBreak stretch;
    void take(double r, const HtPlace& at, double window_from_ms) {
        if (!open) {
            stretch.from_ms = window_from_ms;
        }
        if (!open || r > rate) {
            rate = r;
            stretch.peak = at;
        }
        stretch.to_ms = at.ts_ms;
        open = true;
    }
    void close(std::vector<HtBreak>& breaks) {
        if (open) {
            breaks.push_back(stretch);
        }
        open = false;
    }
};

// Rates over the sliding window, counted from its first reading above the threshold; a
// span shorter than half the window is not measured, so a single step never reads as a rate.
// Where the reading before lies a whole window back (readings logged that far apart), the
// step from it is the rate.
Rates rates_of(const QString& sid, const Readings& r, const HtProcedure& p) {
    Rates out;
    Run heat_run, cool_run;
    std::size_t j = 0;
    std::size_t above_from = 0;  // the first reading of the current stretch above the threshold
    for (std::size_t i = 0; i < r.t.size(); ++i) {
        while (r.t[j] < r.t[i] - HT_RATE_WINDOW_S - 1e-6) {
            ++j;
        }
        if (r.v[i] < p.threshold_f) {
            above_from = i + 1;
        } else {
            out.above = true;
        }
        std::size_t from = std::max(j, above_from);
        if (j == i && i > 0 && above_from < i) {
            from = i - 1;
        }
        const double span = from < i ? r.t[i] - r.t[from] : 0.0;
        if (span < HT_RATE_WINDOW_S / 2) {
            heat_run.close(out.heat_breaks);
            cool_run.close(out.cool_breaks);
            continue;
        }
        const double rate = (r.v[i] - r.v[from]) / span * 3600;
        const HtPlace here{sid, r.t[i] * MS, r.v[i]};
        if (!out.heat || rate > *out.heat) {
            out.heat = std::max(rate, 0.0);  // measured, even when never rising
            out.heat_at = here;
        }
        if (!out.cool || -rate > *out.cool) {
            out.cool = std::max(-rate, 0.0);
            out.cool_at = here;
        }
        const double window_from_ms = r.t[from] * MS;
        if (over(rate, p.heat_rate_max)) {
            heat_run.take(rate, here, window_from_ms);
        } else {
            heat_run.close(out.heat_breaks);
        }
        if (over(-rate, p.cool_rate_max)) {
            cool_run.take(-rate, here, window_from_ms);
        } else {
            cool_run.close(out.cool_breaks);
        }
    }
    heat_run.close(out.heat_breaks);
    cool_run.close(out.cool_breaks);
    return out;
}

// The times of the first and the last reading of any curve, in seconds: what the record
// spans. None without readings.
struct Span {
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
};
Span record_span(const std::vector<HtCurve>& curves) {
    Span span;
    for (const HtCurve& curve : curves) {
        for (const double t : curve.times()) {
            if (std::isfinite(t)) {
                span.first = std::min(span.first, t / MS);
                span.last = std::max(span.last, t / MS);
            }
        }
    }
    return span;
}

// Faults of the record: drop-outs, flat lines while the master moves, readings out of range.
// A curve without readings at the start or the end of the record (readings that are not
// numbers, or none logged) drops out there as well; one with none at all is a drop-out.
void faults_of(const HtCurve& curve, const Readings& r, const Readings* master, const Span& record,
               HtCurveResult& result) {
    auto note = [&](std::optional<HtPlace>& first, double t_s, double v) {
        if (!first || t_s * MS < first->ts_ms) {
            first = HtPlace{curve.sid, t_s * MS, v};
        }
    };
    const double gap = HT_DROPOUT_INTERVALS * ht_logging_interval_s(curve.times());
    for (std::size_t i = 0; i < r.t.size(); ++i) {
        if (r.v[i] < HT_READING_MIN_F || r.v[i] > HT_READING_MAX_F) {
            ++result.out_of_range;
            note(result.first_out_of_range, r.t[i], r.v[i]);
        }
        if (i > 0 && r.t[i] - r.t[i - 1] > gap) {
            ++result.dropouts;
            note(result.first_dropout, r.t[i - 1], r.v[i - 1]);
        }
    }
    if (r.t.empty()) {
        if (record.first <= record.last) {
            ++result.dropouts;  // placed at the record's start, with no temperature
            note(result.first_dropout, record.first, std::numeric_limits<double>::quiet_NaN());
        }
    } else {
        if (r.t.front() - record.first > gap) {
            ++result.dropouts;
            note(result.first_dropout, r.t.front(), r.v.front());
        }
        if (record.last - r.t.back() > gap) {
            ++result.dropouts;
            note(result.first_dropout, r.t.back(), r.v.back());
        }
    }
    if (!master) {
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 1; i <= r.t.size(); ++i) {
        const bool same = i < r.t.size() && r.v[i] == r.v[start] && r.t[i] - r.t[i - 1] <= gap;
        if (same) {
            continue;
        }
        const double t0 = r.t[start], t1 = r.t[i - 1];
        if (t1 - t0 >= HT_FLAT_S) {
            const auto lo = std::lower_bound(master->t.begin(), master->t.end(), t0);
            const auto hi = std::upper_bound(master->t.begin(), master->t.end(), t1);
            if (lo < hi) {
                const auto from = master->v.begin() + (lo - master->t.begin());
                const auto to = master->v.begin() + (hi - master->t.begin());
                const auto [mn, mx] = std::minmax_element(from, to);
                if (*mx - *mn > MASTER_MOVES_F) {
                    ++result.flat_lines;
                    note(result.first_flat_line, t0, r.v[start]);
                }
            }
        }
        start = i;
    }
}

struct Hold {
    std::optional<double> start_s, end_s;
    std::size_t from = 0, to = 0;  // master reading indexes, inclusive
};

// The longest stretch of master readings at which every control curve is in the band.
Hold longest_hold(const std::vector<const Readings*>& controls,
                  const std::vector<double>& tolerances, const HtProcedure& p) {
    Hold best;
    if (controls.empty()) {
        return best;
    }
    const Readings& m = *controls.front();
    std::vector<Sampler> samplers;
    for (std::size_t c = 0; c < controls.size(); ++c) {
        samplers.emplace_back(*controls[c], tolerances[c]);
    }
    const double gap = tolerances.front() / 1.5 * HT_DROPOUT_INTERVALS;
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    std::size_t run_start = NONE;
    for (std::size_t i = 0; i < m.t.size(); ++i) {
        bool inside = true;
        for (Sampler& s : samplers) {
            const std::optional<double> v = s.at(m.t[i]);
            inside = inside && v && *v >= p.hold_min_f && *v <= p.hold_max_f;
        }
        if (!inside || (run_start != NONE && m.t[i] - m.t[i - 1] > gap)) {
            run_start = NONE;  // out of the band, or a drop-out of the master
        }
        if (!inside) {
            continue;
        }
        if (run_start == NONE) {
            run_start = i;
        }
        const double length = m.t[i] - m.t[run_start];
        if (!best.start_s || length > *best.end_s - *best.start_s) {
            best.start_s = m.t[run_start];
            best.end_s = m.t[i];
            best.from = run_start;
            best.to = i;
        }
    }
    return best;
}

// Why the hold ended: the first control curve out of the band (or without a reading) at
// the master's next reading (a reading logged twice is not the next); with every curve in
// the band there, or no master reading after the hold while the record goes on, the master
// dropped out.
HtHoldExit hold_exit(const Hold& hold, const std::vector<const HtCurve*>& controls,
                     const std::vector<const Readings*>& readings,
                     const std::vector<double>& tolerances, const HtProcedure& p,
                     const Span& record) {
    const Readings& m = *readings.front();
    HtHoldExit exit;
    exit.sid = controls.front()->sid;
    exit.label = controls.front()->label;
    std::size_t next = hold.to + 1;
    while (next < m.t.size() && m.t[next] <= m.t[hold.to]) {
        ++next;
    }
    if (next >= m.t.size()) {
        const double gap = tolerances.front() / 1.5 * HT_DROPOUT_INTERVALS;
        exit.kind = record.last - m.t[hold.to] > gap ? HtHoldExit::dropout : HtHoldExit::record_end;
        exit.ts_ms = m.t[hold.to] * MS;
        exit.value = m.v[hold.to];
        return exit;
    }
    const double t = m.t[next];
    exit.ts_ms = t * MS;
    for (std::size_t c = 0; c < controls.size(); ++c) {
        const std::optional<double> v = Sampler(*readings[c], tolerances[c]).at(t);
        if (v && *v >= p.hold_min_f && *v <= p.hold_max_f) {
            continue;
        }
        exit.sid = controls[c]->sid;
        exit.label = controls[c]->label;
        exit.value = v;
        exit.kind = !v                  ? HtHoldExit::no_reading
                    : *v > p.hold_max_f ? HtHoldExit::above
                                        : HtHoldExit::below;
        return exit;
    }
    exit.kind = HtHoldExit::dropout;
    exit.ts_ms = m.t[hold.to] * MS;
    exit.value = m.v[hold.to];
    return exit;
}

HtCriterion rate_criterion(const QString& name, double limit, const HtResult& result, bool heat,
                           const HtProcedure& p) {
    HtCriterion c;
    c.name = name;
    c.limit = QStringLiteral("\u2264 ") + rate_text(limit);
    const HtCurveResult* worst = nullptr;
    for (const HtCurveResult& curve : result.curves) {
        const auto& rate = heat ? curve.heat_rate : curve.cool_rate;
        const auto& worst_rate = worst ? (heat ? worst->heat_rate : worst->cool_rate) : rate;
        if (rate && (!worst || *rate > *worst_rate)) {
            worst = &curve;
        }
    }
    if (!worst) {
        const bool reached =
            std::any_of(result.curves.begin(), result.curves.end(),
                        [](const HtCurveResult& curve) { return curve.reached_threshold; });
        c.measured =
            (reached ? QStringLiteral("too briefly above ") : QStringLiteral("never above ")) +
            temp_text(p.threshold_f);
        return c;
    }
    const double rate = *(heat ? worst->heat_rate : worst->cool_rate);
    const auto& breaks = heat ? worst->heat_breaks : worst->cool_breaks;
    c.verdict = over(rate, limit) ? HtVerdict::fail : HtVerdict::pass;
    c.measured = rate_text(rate, c.verdict == HtVerdict::fail ? decimals_apart(rate, limit, 1) : 1);
    c.worst = worst->label;
    // Where the measured rate happened: the row tells that rate, and a click shows it.
    const std::optional<HtPlace>& at = heat ? worst->heat_at : worst->cool_at;
    c.place = at || breaks.empty() ? at : std::optional<HtPlace>(breaks.front().peak);
    return c;
}

HtCriterion fault_criterion(const QString& name, int HtCurveResult::*count,
                            std::optional<HtPlace> HtCurveResult::*first, const HtResult& result) {
    HtCriterion c;
    c.name = name;
    c.limit = QStringLiteral("none");
    int total = 0;
    const HtCurveResult* worst = nullptr;
    for (const HtCurveResult& curve : result.curves) {
        total += curve.*count;
        if (curve.*count > 0 && (!worst || curve.*count > worst->*count)) {
            worst = &curve;
        }
    }
    c.measured = QString::number(total);
    c.verdict = total == 0 ? HtVerdict::pass : HtVerdict::fail;
    if (worst) {
        c.worst = worst->label;
        c.place = worst->*first;
    }
    return c;
}

}  // namespace

bool HtProcedure::operator==(const HtProcedure& o) const {
    return thickness_in == o.thickness_in && hold_min_f == o.hold_min_f &&
           hold_max_f == o.hold_max_f && hold_minutes == o.hold_minutes &&
           threshold_f == o.threshold_f && heat_rate_max == o.heat_rate_max &&
           cool_rate_max == o.cool_rate_max && spread_max == o.spread_max;
}

HtProcedure ht_preset_ucs56_p1(double thickness_in, const HtProcedure& base) {
    HtProcedure p = base;
    p.thickness_in = thickness_in;
    p.hold_min_f = 1100;
    p.hold_minutes =
        thickness_in <= 2 ? std::max(15.0, 60 * thickness_in) : 120 + 15 * (thickness_in - 2);
    const double t = std::max(thickness_in, 1e-9);
    p.heat_rate_max = std::min(400.0, 400 / t);
    p.cool_rate_max = std::min(500.0, 500 / t);
    return p;
}

double ht_logging_interval_s(const std::vector<double>& ts_ms) {
    std::vector<double> steps;
    steps.reserve(ts_ms.size());
    for (std::size_t i = 1; i < ts_ms.size(); ++i) {
        // A reading logged twice is no step: a file holding every row twice is logged as
        // often as before, not continually.
        if (ts_ms[i] > ts_ms[i - 1]) {
            steps.push_back((ts_ms[i] - ts_ms[i - 1]) / MS);
        }
    }
    if (steps.empty()) {
        return 60;  // a single reading: the usual logging interval
    }
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    return std::max(*mid, 1e-3);
}

bool HtResult::passed() const {
    return !criteria.empty() && std::none_of(criteria.begin(), criteria.end(), [](const auto& c) {
        return c.verdict == HtVerdict::fail;
    });
}

HtResult ht_check(const std::vector<HtCurve>& curves, const HtProcedure& p) {
    HtResult result;
    std::vector<Readings> readings;
    std::vector<double> tolerances;
    readings.resize(curves.size());
    tolerances.resize(curves.size());
    on_two_threads(curves.size(), [&](std::size_t c) {
        readings[c] = finite_readings(curves[c]);
        tolerances[c] = 1.5 * ht_logging_interval_s(curves[c].times());
    });
    std::vector<const Readings*> controls;
    std::vector<const HtCurve*> control_curves;
    std::vector<double> control_tolerances;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        if (curves[c].control) {
            controls.push_back(&readings[c]);
            control_curves.push_back(&curves[c]);
            control_tolerances.push_back(tolerances[c]);
        }
    }
    const Readings* master = controls.empty() ? nullptr : controls.front();
    const Span record = record_span(curves);

    result.curves.resize(curves.size());
    on_two_threads(curves.size(), [&](std::size_t c) {
        HtCurveResult& r = result.curves[c];
        r.sid = curves[c].sid;
        r.label = curves[c].label;
        Rates rates = rates_of(r.sid, readings[c], p);
        r.reached_threshold = rates.above;
        r.heat_rate = rates.heat;
        r.cool_rate = rates.cool;
        r.heat_at = rates.heat_at;
        r.cool_at = rates.cool_at;
        r.heat_breaks = std::move(rates.heat_breaks);
        r.cool_breaks = std::move(rates.cool_breaks);
        faults_of(curves[c], readings[c], &readings[c] == master ? nullptr : master, record, r);
    });

    result.criteria.push_back(
        rate_criterion(QStringLiteral("Heating rate above %1").arg(temp_text(p.threshold_f)),
                       p.heat_rate_max, result, true, p));
    result.criteria.push_back(
        rate_criterion(QStringLiteral("Cooling rate above %1").arg(temp_text(p.threshold_f)),
                       p.cool_rate_max, result, false, p));

    const Hold hold = longest_hold(controls, control_tolerances, p);
    HtCriterion hold_c;
    hold_c.name = QStringLiteral("Time in %1 \u2013 %2")
                      .arg(temp_text(p.hold_min_f), temp_text(p.hold_max_f));
    hold_c.limit = QStringLiteral("\u2265 ") + ht_limit_duration_text(p.hold_minutes);
    HtCriterion spread_c;
    spread_c.name = QStringLiteral("Spread between curves during the hold");
    spread_c.limit = QStringLiteral("\u2264 ") + temp_text(p.spread_max);
    if (!hold.start_s) {
        hold_c.measured = QStringLiteral("never in the band");
        hold_c.verdict = HtVerdict::fail;
        spread_c.measured = QStringLiteral("no hold");
    } else {
        const double minutes = (*hold.end_s - *hold.start_s) / 60;
        result.hold_start_ms = *hold.start_s * MS;
        result.hold_end_ms = *hold.end_s * MS;
        hold_c.verdict = under(minutes, p.hold_minutes) ? HtVerdict::fail : HtVerdict::pass;
        hold_c.measured = ht_duration_text(
            minutes, minute_decimals(minutes, p.hold_minutes, hold_c.verdict == HtVerdict::fail));
        hold_c.worst = QStringLiteral("all control curves");
        result.hold_exit = hold_exit(hold, control_curves, controls, control_tolerances, p, record);
        for (std::size_t c = 0; c < curves.size(); ++c) {
            if (&readings[c] == master) {
                hold_c.place = HtPlace{curves[c].sid, *result.hold_start_ms, master->v[hold.from]};
            }
        }

        std::vector<Sampler> samplers;
        for (std::size_t c = 0; c < curves.size(); ++c) {
            samplers.emplace_back(readings[c], tolerances[c]);
        }
        double worst = -1;
        std::vector<double> at(curves.size());
        for (std::size_t i = hold.from; i <= hold.to; ++i) {
            const double t = master->t[i];
            std::optional<std::size_t> lo, hi;
            for (std::size_t c = 0; c < curves.size(); ++c) {
                const std::optional<double> v = samplers[c].at(t);
                if (!v) {
                    continue;
                }
                at[c] = *v;
                if (!lo || *v < at[*lo]) {
                    lo = c;
                }
                if (!hi || *v > at[*hi]) {
                    hi = c;
                }
            }
            if (lo && at[*hi] - at[*lo] > worst) {
                worst = at[*hi] - at[*lo];
                spread_c.worst = curves[*hi].label + QStringLiteral(" \u2013 ") + curves[*lo].label;
                spread_c.place = HtPlace{curves[*lo].sid, t * MS, at[*lo]};
            }
        }
        result.spread = worst;
        spread_c.verdict = over(worst, p.spread_max) ? HtVerdict::fail : HtVerdict::pass;
        spread_c.measured = temp_text(worst, spread_c.verdict == HtVerdict::fail
                                                 ? decimals_apart(worst, p.spread_max, 0)
                                                 : 0);
    }
    result.criteria.push_back(hold_c);
    result.criteria.push_back(spread_c);
    result.criteria.push_back(fault_criterion(QStringLiteral("Thermocouple drop-outs"),
                                              &HtCurveResult::dropouts,
                                              &HtCurveResult::first_dropout, result));
    result.criteria.push_back(fault_criterion(QStringLiteral("Flat lines while the master moves"),
                                              &HtCurveResult::flat_lines,
                                              &HtCurveResult::first_flat_line, result));
    result.criteria.push_back(
        fault_criterion(QStringLiteral("Readings outside 0 \u2013 2,500 \u00b0F"),
                        &HtCurveResult::out_of_range, &HtCurveResult::first_out_of_range, result));
    return result;
}

QString ht_verdict_text(HtVerdict verdict) {
    switch (verdict) {
        case HtVerdict::pass:
            return QStringLiteral("pass");
        case HtVerdict::fail:
            return QStringLiteral("FAIL");
        case HtVerdict::not_measured:
            break;
    }
    return QStringLiteral("not measured");
}

namespace {}  // namespace

QString ht_time_text(double ts_ms) {
    return wall_clock_text(ts_ms, "%Y-%m-%d %H:%M");
}

QString ht_hold_exit_text(const HtHoldExit& exit, const HtProcedure& p) {
    // The reading to a tenth: rounded to the degree, one just out of the band reads as its limit.
    const QString at = wall_clock_text(exit.ts_ms, "%H:%M");
    const QString value =
        exit.value ? QStringLiteral(" (%1 \u00b0F)").arg(number_text(*exit.value)) : QString();
    switch (exit.kind) {
        case HtHoldExit::above:
            return QStringLiteral("%1 above %2 at %3%4")
                .arg(exit.label, temp_text(p.hold_max_f), at, value);
        case HtHoldExit::below:
            return QStringLiteral("%1 below %2 at %3%4")
                .arg(exit.label, temp_text(p.hold_min_f), at, value);
        case HtHoldExit::no_reading:
            return QStringLiteral("%1 has no reading at %2").arg(exit.label, at);
        case HtHoldExit::dropout:
            return QStringLiteral("%1 drops out after %2").arg(exit.label, at);
        case HtHoldExit::record_end:
            break;
    }
    return QStringLiteral("the record ends at %1").arg(at);
}

QString ht_worst_text(const HtResult& result, std::size_t criterion, const HtProcedure& p) {
    const HtCriterion& c = result.criteria.at(criterion);
    if (criterion == HT_HOLD_CRITERION && c.verdict == HtVerdict::fail && result.hold_exit) {
        return ht_hold_exit_text(*result.hold_exit, p);
    }
    return c.worst;
}

QString ht_duration_text(double minutes, int decimals) {
    const long long scale = power_of_ten(decimals);
    const long long total = std::llround(minutes * double(scale));
    const long long h = total / (60 * scale), rest = total % (60 * scale);
    const QString m = number_text(double(rest) / double(scale), decimals);
    if (h == 0) {
        return QStringLiteral("%1 min").arg(m);
    }
    return rest == 0 ? QStringLiteral("%1 h").arg(h) : QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

QString ht_limit_duration_text(double minutes) {
    return ht_duration_text(minutes, limit_minute_decimals(minutes));
}

}  // namespace qx
