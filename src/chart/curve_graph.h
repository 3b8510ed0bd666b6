#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <memory>
#include <vector>

namespace qx {

// A curve of the line chart. A chart of many readings spends most of a redraw stroking
// its curves, so a redraw of the screen can have them drawn beforehand, a stretch of
// consecutive curves per thread, each stretch into a transparent image of the buffer's size;
// the first curve of a stretch lays its image onto the buffer and the others draw
// nothing. Only the rounding of blending differs from drawing them one by one.
class CurveGraph : public QCPGraph {
public:
    CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis);
    // Draws `curves` (consecutive on their layer, in that order) as a redraw of the buffer
    // would, onto a transparent image of `pixels` (the buffer's device pixels at
    // `pixel_ratio`).
    static std::shared_ptr<const QImage> draw_ahead(const std::vector<CurveGraph*>& curves,
                                                    QSize pixels, double pixel_ratio);
    // The image this curve lays on, and whether another curve's image holds it; cleared
    // when the redraw is done.
    std::shared_ptr<const QImage> image;
    bool drawn_ahead = false;

protected:
    void draw(QCPPainter* painter) override;
};

// Draws the chart's curves ahead on two threads before `plot` draws its layers, when it is
// asked to redraw the screen and its curves hold at least `min_points` readings in all.
// The curves must be the CurveGraph children of one layer, consecutive.
void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points);
// For tests: how many redraws drew their curves ahead so far.
int redraws_drawn_ahead();

}  // namespace qx
