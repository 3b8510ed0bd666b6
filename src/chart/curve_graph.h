#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <QPoint>
#include <memory>
#include <vector>

namespace qx {

// A curve of the line chart. A chart of many readings spends most of a redraw stroking
// its curves, so a redraw of the screen can have them drawn beforehand on several threads:
// consecutive curves in groups, each group into a transparent image of the plot's area.
// The first curve of a group lays its group's image onto the buffer and the others draw
// nothing, so the curves keep their order; only the rounding of blending differs from
// drawing them one by one.
class CurveGraph : public QCPGraph {
public:
    CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis);
    // Draws `curves` (consecutive on their layer, in that order) as the layer would, onto a
    // transparent image of the buffer's pixels in `area` (at `pixel_ratio`).
    static std::shared_ptr<const QImage> draw_ahead(const std::vector<CurveGraph*>& curves,
                                                    const QRect& area, double pixel_ratio);
    // The rect the layer clips this curve to.
    QRect clip() const { return clipRect(); }
    // The image this curve lays on and where, and whether another curve's image holds it;
    // cleared when the redraw is done.
    std::shared_ptr<const QImage> image;
    QPoint image_at;
    bool drawn_ahead = false;

protected:
    void draw(QCPPainter* painter) override;
};

// Draws the chart's curves ahead before `plot` draws its layers, when they hold at least
// `min_points` readings in all and lie one after another on one layer, clipped alike.
void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points);
// Lets go of the images drawn ahead once the layers are drawn: each curve draws itself
// again at the next replot.
void forget_drawn_ahead(QCustomPlot& plot);
// For tests: how many redraws drew their curves ahead so far.
int redraws_drawn_ahead();

}  // namespace qx
