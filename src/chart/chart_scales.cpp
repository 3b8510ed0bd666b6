/*
 * Turns free-text preferences and curve readings into the chart's scales: the temperature range,
 * the temperature grid, the image legend's layout and the tilt of the time labels. pref_number and
 * pref_whole read one preference and treat any text out of bounds as absent, so resolve_ylimits
 * and calc_ygrid_ticks fall back to their automatic values. auto_top_bottom uses quantile_linear
 * to find a curve's automatic top and bottom, which feed the overall top and bottom that
 * resolve_ylimits takes.
 */
#include "chart/chart_scales.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace qx {

namespace {
constexpr double MAX_PREF_NUMBER = 1e9;
constexpr double MAX_PREF_WHOLE = 1e6;
constexpr std::size_t LIM30 = 13;
constexpr std::size_t LIM90 = 26;
constexpr double EXACT_WHOLE_LIMIT = 9007199254740992.0;  // 2^53
}  // namespace

std::optional<double> pref_number(const Preferences& settings, const QString& key) {
    const QString* text = settings.get(key);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // Spaces around the number are trimmed first, so " 12.5 " reads as 12.5 and is not counted as
    // absent.
    const double v = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > MAX_PREF_NUMBER) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::int64_t> pref_whole(const Preferences& settings, const QString& key) {
    const auto v = pref_number(settings, key);
    // "2" and "2.0" pass, "2.5" fails on the floor test, and "-1" fails on the sign.
    if (!v || *v < 0 || *v > MAX_PREF_WHOLE || std::floor(*v) != *v) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*v);
}

// Needs at least one value, as h is taken from n - 1. For example, n = 5 and q = 0.9 give h = 3.6,
// lo = 3 and frac = 0.6, so the result is v3 + 0.6 * (v4 - v3) in sorted order.
double quantile_linear(std::vector<double>& values, double q) {
    const std::size_t n = values.size();
    const double h = double(n - 1) * q;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    std::nth_element(values.begin(), values.begin() + lo, values.end());
    const double p_lo = values[lo];
    const double frac = h - double(lo);
    if (frac == 0 || lo + 1 >= n) {
        return p_lo;
    }
    // nth_element leaves no smaller value after lo, so the least of them is the next order
    // statistic, and no full sort is needed.
    const double p_hi = *std::min_element(values.begin() + lo + 1, values.end());
    return p_lo + frac * (p_hi - p_lo);
}

std::pair<double, double> auto_top_bottom(const std::vector<double>& readings) {
    std::vector<double> vals;
    vals.reserve(readings.size());
    std::copy_if(readings.begin(), readings.end(), std::back_inserter(vals),
                 [](double v) { return std::isfinite(v); });
    if (vals.empty()) {
        return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }
    // Both on the one copy: on a long range, fresh copies cost more than the selection.
    const double q_hi = quantile_linear(vals, AUTO_FOCUS_QUANTILES.first);
    const double q_lo = quantile_linear(vals, AUTO_FOCUS_QUANTILES.second);
    std::optional<double> top, bottom;
    // top is the largest reading strictly below the upper quantile, and bottom is the smallest
    // strictly above the lower one.
    for (double v : vals) {
        if (v < q_hi && (!top || v > *top)) {
            top = v;
        }
        if (v > q_lo && (!bottom || v < *bottom)) {
            bottom = v;
        }
    }
    // No reading lies strictly between the quantiles when all readings are equal, or when there is
    // just one. Readings {5, 5, 5} give (5, 5).
    if (!top || !bottom) {
        // Summed in reading order, as the rounding depends on the order.
        double sum = 0;
        for (double v : readings) {
            if (std::isfinite(v)) {
                sum += v;
            }
        }
        const double mean = sum / double(vals.size());
        return {mean, mean};
    }
    return {*top, *bottom};
}

std::pair<double, double> resolve_ylimits(const Preferences& settings, double overall_top,
                                          double overall_bottom) {
    const bool have_readings = std::isfinite(overall_top) && std::isfinite(overall_bottom);
    // A margin of 60 below and 80 above: a top of 300 and a bottom of 100 give 40 to 380.
    const double auto_from = have_readings ? overall_bottom - 60 : NO_READINGS_Y_RANGE.first;
    const double auto_to = have_readings ? overall_top + 80 : NO_READINGS_Y_RANGE.second;
    const auto pref_from = pref_number(settings, QStringLiteral("settings_y_lim_bottom"));
    const auto pref_to = pref_number(settings, QStringLiteral("settings_y_lim_top"));
    double from = pref_from.value_or(auto_from);
    double to = pref_to.value_or(auto_to);
    if (from < to) {
        return {from, to};
    }
    // Only the lone preference can be at fault. A bottom of 500 against an automatic top of 380
    // falls back to 40, which gives (40, 380).
    if (pref_from && !pref_to) {
        from = auto_from;
    } else if (pref_to && !pref_from) {
        to = auto_to;
    }
    if (from < to) {
        return {from, to};
    }
    // Both preferences were given and they collapse or invert the axis, so both are dropped.
    return {auto_from, auto_to};
}

std::optional<std::vector<double>> calc_ygrid_ticks(const Preferences& settings, double y_from,
                                                    double y_to) {
    const auto step_pref = pref_whole(settings, QStringLiteral("settings_y_grid"));
    if (!step_pref || *step_pref == 0) {
        return std::nullopt;
    }
    // trunc rounds toward zero, so a y_from of -12.7 starts the grid at -12.
    const double first = std::trunc(y_from);
    const double end = std::trunc(y_to);
    double step = double(*step_pref);
    // Beyond 2^53 not every whole number is a double, and a step could add nothing.
    if (std::max(std::fabs(first), std::fabs(end)) + step > EXACT_WHOLE_LIMIT) {
        return std::nullopt;
    }
    // From 0 to 1000 with step 1, count is 1000, over MAX_YTICKS, so the step becomes 2 and the
    // ticks are 0, 2, ..., 998.
    const double count = std::ceil((end - first) / step);
    if (count > double(MAX_YTICKS)) {
        step *= std::ceil(count / double(MAX_YTICKS));
    }
    std::vector<double> ticks;
    // Each tick is worked out as first + i * step rather than added up, so rounding does not build
    // up. end itself is never a tick.
    for (double i = 0, v = first; v < end; v = first + ++i * step) {
        ticks.push_back(v);
    }
    return ticks;
}

LegendGrid legend_grid(const std::vector<QString>& labels) {
    constexpr int LONG_LABEL = 15;
    std::size_t longest = 0;
    for (const QString& label : labels) {
        // Characters, not UTF-16 units: a sign beyond them (an emoji) is one character.
        longest = std::max<std::size_t>(longest, label.toUcs4().size());
    }
    LegendGrid grid;
    // Labels over 15 characters get 4 wider columns. Five short labels give 8 columns, 5 / 8 + 1 =
    // 1 row and a bottom of 0.11.
    grid.columns = longest > LONG_LABEL ? 4 : 8;
    grid.rows = int(labels.size()) / grid.columns + 1;
    grid.bottom = 0.09 + 0.02 * grid.rows;
    return grid;
}

// Up to 13 ticks stay level, 14 to 26 tilt 30 degrees, and more stand upright.
double xtick_rotation_for(std::size_t n) {
    if (n <= LIM30) {
        return 0;
    }
    // 26 ticks fit at 30 degrees as well as 25 do, so the band runs up to LIM90 itself.
    if (n <= LIM90) {
        return 30;
    }
    return 90;
}

}  // namespace qx
