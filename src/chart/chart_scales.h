#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "report/curve_series.h"

namespace qx {

// Upper and lower quantile of the automatic temperature range.
constexpr std::pair<double, double> AUTO_FOCUS_QUANTILES{0.9, 0.02};

// Preferences arrive as free text from the preferences dialog. A value that is not a
// number of the required kind counts as absent, so its key falls back to the automatic
// behaviour, and no value can ask for more ticks than these bounds; a finer grid is
// widened to the smallest whole multiple of its step that fits.
constexpr std::size_t MAX_MAJOR_XTICKS = 200;
// A grid of 5 °F over the temperatures a controller logs stays as asked (each tick's label
// is drawn: 500 of them take about 1.4 MB of a chart's SVG image).
constexpr std::size_t MAX_YTICKS = 500;
// The date row has a tick at every midnight, about 270 years of them at most; a longer
// span gets one every few days. What is drawn of them is thinned to the axis's width.
constexpr std::size_t MAX_MINOR_XTICKS = 100'000;

// A decimal number with |v| <= 1e9; anything else is absent.
std::optional<double> pref_number(const Preferences& settings, const QString& key);
// A whole number from 0 to 1e6 ("2" or "2.0"); anything else is absent.
std::optional<std::int64_t> pref_whole(const Preferences& settings, const QString& key);

// Quantile by linear interpolation between order statistics; reorders `values`.
double quantile_linear(std::vector<double>& values, double q);

// The automatic temperature range when no curve has a finite reading.
constexpr std::pair<double, double> NO_READINGS_Y_RANGE{0, 1000};

// A curve's (top, bottom) for the automatic temperature range, from its finite readings
// only. Without any it is (-inf, +inf), which leaves an overall top and bottom as they are.
std::pair<double, double> auto_top_bottom(const std::vector<double>& readings);

// (y from, y to) from the overall top and bottom of the curves and the preferences; an
// overall top or bottom that is not finite means no readings (NO_READINGS_Y_RANGE).
// A preference limit that would collapse or invert the axis is dropped.
std::pair<double, double> resolve_ylimits(const Preferences& settings, double overall_top,
                                          double overall_bottom);

// The temperature grid: whole numbers from trunc(y_from), every step, below trunc(y_to).
// Empty when settings_y_grid is absent or not a positive whole number, or when the
// grid's numbers are too large to be exact.
std::optional<std::vector<double>> calc_ygrid_ticks(const Preferences& settings, double y_from,
                                                    double y_to);

// Columns and rows of an image legend for the curves' labels, and the height (as a
// fraction of the figure's) below the plotting area that it needs.
struct LegendGrid {
    int columns = 8;
    int rows = 1;
    double bottom = 0.11;
};
LegendGrid legend_grid(const std::vector<QString>& labels);

// Counter-clockwise rotation of the major labels for n major ticks.
double xtick_rotation_for(std::size_t n);

}  // namespace qx
