/*
 * Turns a curve's readings into the plotting library's graph data and checks whether data made
 * earlier still holds a curve's readings. stretch_bounds cuts the readings where times go back,
 * curve_parts fills one container per stretch, and same_readings walks those containers in order
 * against the series, so data from an earlier update can be shared again.
 */
#include "chart/curve_parts.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// The shorter of the two lists decides, so readings past the end of either are dropped.
std::size_t reading_count(const CurveSeries& series) {
    return std::min(series.dts.size(), series.vals.size());
}

// Where each stretch begins, and the end: none but the first once there are too many.
std::vector<std::size_t> stretch_bounds(const CurveSeries& series, bool& sorted) {
    const std::size_t n = reading_count(series);
    std::vector<std::size_t> bounds{0};
    // The loop stops at the thirty-third stretch start, so a damaged file is not scanned to its
    // end.
    for (std::size_t i = 1; i < n && bounds.size() <= MAX_CURVE_PARTS; ++i) {
        if (series.dts[i] < series.dts[i - 1]) {
            bounds.push_back(i);
        }
    }
    sorted = bounds.size() > MAX_CURVE_PARTS;
    if (sorted) {
        bounds = {0};
    }
    bounds.push_back(n);
    return bounds;
}

QCPGraphData point_at(const CurveSeries& series, std::size_t i) {
    // The plotting library leaves NaN out of a line but would draw an infinity as a
    // stroke off the chart.
    const double value = series.vals[i];
    return QCPGraphData(series.dts[i].seconds(), std::isfinite(value) ? value : qQNaN());
}

}  // namespace

std::vector<CurvePart> curve_parts(const CurveSeries& series) {
    bool sorted = false;
    const std::vector<std::size_t> bounds = stretch_bounds(series, sorted);
    std::vector<CurvePart> parts;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        QVector<QCPGraphData> points;
        points.reserve(int(bounds[s + 1] - bounds[s]));
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
            points.push_back(point_at(series, i));
        }
        if (sorted) {
            // Stable, so readings of the same time keep their order.
            std::stable_sort(
                points.begin(), points.end(),
                [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
        }
        auto data = CurvePart::create();
        // The points are already in key order, so the container is told not to sort them.
        data->set(points, true);
        parts.push_back(data);
    }
    return parts;
}

bool same_readings(const std::vector<CurvePart>& parts, const CurveSeries& series) {
    // curve_parts drops readings past the shorter list, so lists of different lengths never match
    // it.
    if (series.vals.size() != series.dts.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const CurvePart& part : parts) {
        for (const QCPGraphData& point : *part) {
            if (i == series.dts.size()) {
                return false;
            }
            const double value = series.vals[i];
            if (point.key != series.dts[i].seconds() ||
                !(std::isfinite(value) ? point.value == value : std::isnan(point.value))) {
                return false;
            }
            ++i;
        }
    }
    // Readings left over mean the parts hold fewer points than the series.
    return i == series.dts.size();
}

}  // namespace qx
