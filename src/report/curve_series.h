#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "store/chart_time.h"
#include "store/ordered_map.h"

namespace qx {

// A line style: solid, or a dash pattern of alternating on and off lengths given in
// multiples of the line width (as QPen counts them), starting at `offset`.
struct LineStyle {
    double offset = 0.0;
    std::vector<double> pattern;  // empty: solid
    bool solid() const { return pattern.empty(); }
    bool operator==(const LineStyle& o) const { return offset == o.offset && pattern == o.pattern; }
};

// One curve's readings as the chart draws them and the CSV export writes them.
struct CurveSeries {
    std::vector<ChartTime> dts;    // chart times, ascending but where the clocks go back
    std::vector<double> dts_ORIG;  // the same readings' stored timestamps
    std::vector<double> vals;      // temperatures, °F; NaN or an infinity is a gap
    // Per reading: stored as an integer, which the CSV export writes without ".0".
    std::vector<bool> integral;
    int channel_db_id = 0;
    QString label;
    QString color;       // "#rrggbb"
    double thick = 1.2;  // points
    LineStyle style;
};

// Curve name ("Ch N" / "TC N") to its series, in drawing order.
using CurveMap = OrderedMap<QString, CurveSeries>;

// Chart preferences as texts under their keys (settings_x_grid_day, ...).
using Preferences = OrderedMap<QString, QString>;

// The limits of a view: x in chart day numbers, y in °F.
struct Limits {
    double x_from = 0, x_to = 0;
    double y_from = 0, y_to = 0;
    bool operator==(const Limits& o) const {
        return x_from == o.x_from && x_to == o.x_to && y_from == o.y_from && y_to == o.y_to;
    }
};

// An applied zoom is the limits of the zoomed view; none means not zoomed.
using Zoom = Limits;

}  // namespace qx
