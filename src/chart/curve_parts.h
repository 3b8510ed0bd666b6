#pragma once

#include <qcustomplot.h>

#include <cstddef>
#include <vector>

#include "report/curve_series.h"

namespace qx {

// A curve's readings as the plotting library's graph data. A graph's keys must never go
// back: the library finds the readings in view by binary search and thins dense lines on
// that assumption. Chart times go back where the clocks do (the repeated hour of an autumn
// night), so a curve is drawn as several graphs, one per stretch of times that do not go
// back, in reading order.
using CurvePart = QSharedPointer<QCPGraphDataContainer>;

// At most this many stretches per curve, the autumns of three decades: a curve whose times
// go back more often (a damaged file) is one graph of its readings sorted by time, readings
// of the same time in their order, so that its graphs stay few whatever the file holds.
constexpr std::size_t MAX_CURVE_PARTS = 32;

// The readings of `series`, stretch by stretch, at least one (maybe empty); a value that
// is not a finite number is a gap (NaN).
std::vector<CurvePart> curve_parts(const CurveSeries& series);

// Whether `parts` hold the readings of `series` in reading order, as curve_parts puts
// them there (parts of a curve drawn sorted hold them in another order: they are made
// anew).
bool same_readings(const std::vector<CurvePart>& parts, const CurveSeries& series);

}  // namespace qx
