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
    // A further graph of the curve drawn just before it (see curve_parts): drawn ahead in
    // that curve's group.
    bool continues_curve = false;

protected:
    void draw(QCPPainter* painter) override;
    // As the library draws the line, with a dashed pen's runs stroked in strips (see
    // stroke_dashed_in_strips): the same pixels, without the cost that grows with the
    // square of a dense dashed curve's length.
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
    // As the library thins the line, with values more than a hundred axis heights off the
    // value axis brought to that distance: a damaged reading (1e308) would otherwise have
    // the painter stroke a dashed line of astronomic length, and its place that far out
    // changes nothing on the plot.
    void getOptimizedLineData(QVector<QCPGraphData>* line_data,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
};

// The images of the groups drawn ahead at the last redraws, for the next one: a group
// whose curves hold the same readings and are drawn alike onto the same axes is laid on
// again instead of drawn anew (a note, a colour, the same range again, or Home after a
// zoom, or the whole range again after a detail redraws a long chart at once). Readings are
// told apart by their data container, which a chart shares with its last two updates only
// where the readings are the same, and which never changes in place.
class DrawnAhead {
public:
    // Lets go of the images of readings that neither a curve of `plot` nor `also` holds.
    void keep_for(const QCustomPlot& plot, const std::vector<const QCPGraphDataContainer*>& also);
    void clear() { groups_.clear(); }

    // What a group's image depends on, for each of its curves and for the plot.
    struct Look {
        QSharedPointer<QCPGraphDataContainer> data;
        QPen pen;
        QBrush brush;
        int line_style = 0;
        int scatter_shape = 0;
        bool antialiased = false;
        bool operator==(const Look& o) const;
    };
    struct Key {
        std::vector<Look> curves;
        QRect area, axis_rect;
        double pixel_ratio = 1;
        QCPRange keys, values;
        bool keys_reversed = false, values_reversed = false;
        int key_scale = 0, value_scale = 0, antialiased = 0, not_antialiased = 0, hints = 0;
        bool operator==(const Key& o) const;
    };
    struct Group {
        Key key;
        std::shared_ptr<const QImage> image;
    };

private:
    friend void draw_curves_ahead(QCustomPlot&, std::size_t, DrawnAhead*);
    std::vector<Group> groups_;
};

// Draws the chart's curves ahead before `plot` draws its layers, when there are two curves
// or more (a curve's further graphs count with it), they hold at least `min_points`
// readings in all and lie one after another on one layer, clipped alike;
// with `kept`, groups drawn alike at a recent redraw are taken from it, and it keeps this
// redraw's images for later ones (up to a bound on their memory).
void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points, DrawnAhead* kept = nullptr);
// Lets go of the images drawn ahead once the layers are drawn: each curve draws itself
// again at the next replot.
void forget_drawn_ahead(QCustomPlot& plot);
// For tests: how many redraws drew their curves ahead so far, and how many group images
// they drew (rather than took from the last redraw).
int redraws_drawn_ahead();
int groups_drawn_ahead();

}  // namespace qx
