#pragma once

#include <QPainter>
#include <QPointF>

namespace qx {

// Strokes the polyline through `points` with the painter's dashed pen exactly as
// QPainter::drawPolyline does, pixel for pixel, but fast when the line is long and dense.
//
// Qt rasterises a stroke's outline as one shape; its rasteriser walks the whole outline
// again for each band of rows that fits its small cell pool, so a dashed curve zigzagging
// through a thousand pixel columns costs time that grows with the square of its length.
// Here the outline is made once (the same one Qt makes) and filled a strip of columns at a
// time, with the dashes that reach into the strip and clipped to it. A closed dash wholly
// outside a strip adds nothing to its pixels under the winding rule, so every pixel gets
// the coverage it gets from the whole outline.
//
// Returns false, having drawn nothing, where that could differ from QPainter's own stroke
// (not a raster image, a transform beyond a scale, a solid, cosmetic, hairline or round
// pen, no clip, or a dash pattern Qt would draw solid), or where Qt's own stroke is cheap
// (a line running far outside the clip, which Qt's dasher only counts through); the caller
// then draws the polyline itself.
bool stroke_dashed_in_strips(QPainter& painter, const QPointF* points, int count);

// For tests: whether dashed lines are stroked in strips at all (on by default), returning
// the setting before; and how many lines were stroked in strips so far.
bool set_dashes_in_strips(bool on);
int lines_stroked_in_strips();

}  // namespace qx
