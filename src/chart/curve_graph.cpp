/*
 * Speeds up redraws of many curves by painting groups of them into images on worker threads before
 * the plot draws itself. draw_curves_ahead checks that the visible curves are consecutive on one
 * layer with one clip and splits them into groups. It paints each group with
 * CurveGraph::draw_ahead, hands the image to the group's first curve and marks every curve of the
 * group drawn_ahead. CurveGraph::draw then lays that image on, or draws nothing for the rest of
 * the group. DrawnAhead keeps the images under a Key of everything that shapes their pixels, so a
 * view seen again reuses them, and forget_drawn_ahead returns every curve to drawing itself.
 */
#include "chart/curve_graph.h"

#include "chart/dashed_stroke.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <thread>

namespace qx {

namespace {

// Only ever counted up here, and read back by redraws_drawn_ahead and groups_drawn_ahead.
int drawn_ahead_count = 0;
int groups_drawn_count = 0;
// Images kept for later redraws take at most this much memory: eight groups of a plot
// area of 1900 x 1000 pixels, or the last two or three redraws of a smaller one.
constexpr qsizetype MAX_KEPT_BYTES = 64 * 1024 * 1024;
// Groups of curves: a thread free takes the next, so that a group of costly dashed curves
// does not hold up the rest.
constexpr std::size_t MAX_GROUPS = 8;

// The curves in drawing order, if they can be drawn ahead: consecutive on one layer and
// clipped to one rect.
std::vector<CurveGraph*> curves_to_draw_ahead(QCustomPlot& plot, std::size_t& points) {
    std::vector<CurveGraph*> curves;
    for (int i = 0; i < plot.graphCount(); ++i) {
        auto* curve = dynamic_cast<CurveGraph*>(plot.graph(i));
        if (curve && curve->realVisibility()) {
            curves.push_back(curve);
            points += std::size_t(curve->dataCount());
        }
    }
    if (curves.empty()) {
        return {};
    }
    // One image takes the place of all of them at the first curve's slot, so no other layerable
    // may sit between them or draw under another clip.
    QCPLayer* layer = curves.front()->layer();
    const QList<QCPLayerable*> children = layer->children();
    const int first = children.indexOf(curves.front());
    const QRect clip = curves.front()->clip();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // QList::value gives null past the end, so running out of children fails the check instead
        // of reading beyond them.
        if (curves[i]->layer() != layer || children.value(first + int(i)) != curves[i] ||
            curves[i]->clip() != clip) {
            return {};
        }
    }
    return curves;
}

// Holds everything the group's pixels depend on. Each curve's data, pen, brush, line style and
// scatter shape are included, with 1000 added to the shape when a channel fill is set. The axes'
// ranges, scales and reversal are included too, as are the plot's antialiasing flags and hints.
DrawnAhead::Key key_of(const std::vector<CurveGraph*>& group, const QRect& area, double ratio,
                       const QCustomPlot& plot) {
    DrawnAhead::Key key;
    for (CurveGraph* curve : group) {
        key.curves.push_back(DrawnAhead::Look{
            curve->data(), curve->pen(), curve->brush(), int(curve->lineStyle()),
            int(curve->scatterStyle().shape()) + (curve->channelFillGraph() ? 1000 : 0),
            curve->antialiased()});
    }
    const QCPAxis* keys = group.front()->keyAxis();
    const QCPAxis* values = group.front()->valueAxis();
    key.area = area;
    key.axis_rect = keys->axisRect()->rect();
    key.pixel_ratio = ratio;
    key.keys = keys->range();
    key.values = values->range();
    key.keys_reversed = keys->rangeReversed();
    key.values_reversed = values->rangeReversed();
    key.key_scale = int(keys->scaleType());
    key.value_scale = int(values->scaleType());
    key.antialiased = int(plot.antialiasedElements());
    key.not_antialiased = int(plot.notAntialiasedElements());
    key.hints = int(plot.plottingHints());
    return key;
}

}  // namespace

bool DrawnAhead::Look::operator==(const Look& o) const {
    return data == o.data && pen == o.pen && brush == o.brush && line_style == o.line_style &&
           scatter_shape == o.scatter_shape && antialiased == o.antialiased;
}

bool DrawnAhead::Key::operator==(const Key& o) const {
    return curves == o.curves && area == o.area && axis_rect == o.axis_rect &&
           pixel_ratio == o.pixel_ratio && keys == o.keys && values == o.values &&
           keys_reversed == o.keys_reversed && values_reversed == o.values_reversed &&
           key_scale == o.key_scale && value_scale == o.value_scale &&
           antialiased == o.antialiased && not_antialiased == o.not_antialiased && hints == o.hints;
}

// Drops every kept group in which any curve's data container is neither in `also` nor the data of
// a graph now in the plot.
void DrawnAhead::keep_for(const QCustomPlot& plot,
                          const std::vector<const QCPGraphDataContainer*>& also) {
    std::vector<const QCPGraphDataContainer*> held = also;
    for (int i = 0; i < plot.graphCount(); ++i) {
        held.push_back(plot.graph(i)->data().data());
    }
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                 [&](const Group& group) {
                                     return std::any_of(
                                         group.key.curves.begin(), group.key.curves.end(),
                                         [&](const Look& look) {
                                             return std::find(held.begin(), held.end(),
                                                              look.data.data()) == held.end();
                                         });
                                 }),
                  groups_.end());
}

CurveGraph::CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

// Runs on worker threads and paints only into its own image. The image is sized in device pixels
// and its ratio is set, so the painter works in the plot's logical pixels, with the area's top
// left moved to the origin.
std::shared_ptr<const QImage> CurveGraph::draw_ahead(const std::vector<CurveGraph*>& curves,
                                                     const QRect& area, double pixel_ratio) {
    auto image =
        std::make_shared<QImage>(area.size() * pixel_ratio, QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(pixel_ratio);
    image->fill(Qt::transparent);
    QCPPainter painter(image.get());
    painter.translate(-area.topLeft());
    for (CurveGraph* curve : curves) {
        // As the layer draws each of its children.
        painter.save();
        // Shifted up one pixel, like the area in draw_curves_ahead, so the clip and the image line
        // up.
        painter.setClipRect(curve->clipRect().translated(0, -1));
        curve->applyDefaultAntialiasingHint(&painter);
        curve->QCPGraph::draw(&painter);
        painter.restore();
    }
    return image;
}

void CurveGraph::draw(QCPPainter* painter) {
    // Only a group's first curve holds the image. The others have drawn_ahead set and draw
    // nothing, and a curve never drawn ahead draws as the library does.
    if (image) {
        // Pixel for pixel: the painter is shifted by half a pixel for antialiased lines.
        painter->save();
        painter->setTransform(QTransform());
        painter->drawImage(image_at, *image);
        painter->restore();
        return;
    }
    if (!drawn_ahead) {
        QCPGraph::draw(painter);
    }
}

void CurveGraph::getOptimizedLineData(QVector<QCPGraphData>* line_data,
                                      const QCPGraphDataContainer::const_iterator& begin,
                                      const QCPGraphDataContainer::const_iterator& end) const {
    // Values more than 100 view heights out are clamped. A range of 0 to 1000 clamps to -100000
    // through 101000. std::clamp returns NaN unchanged.
    QCPGraph::getOptimizedLineData(line_data, begin, end);
    const QCPRange range = valueAxis()->range();
    const double lowest = range.lower - 100 * range.size();
    const double highest = range.upper + 100 * range.size();
    for (QCPGraphData& point : *line_data) {
        point.value = std::clamp(point.value, lowest, highest);  // a gap stays a gap
    }
}

void CurveGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    const QPen pen = painter->pen();
    // Only a visible dashed or dotted pen wider or thinner than 1, on a raster painter, is stroked
    // in strips. Any other pen goes to the library.
    if (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen && pen.color().alpha() != 0 &&
        !painter->modes().testFlag(QCPPainter::pmVectorized) && !qFuzzyCompare(pen.widthF(), 1.0)) {
        applyDefaultAntialiasingHint(painter);
        // Runs between points that are not numbers, as the library splits the line.
        const int count = lines.size();
        int start = 0;
        auto run = [&](int end) {
            const QPointF* points = lines.constData() + start;
            if (!stroke_dashed_in_strips(*painter, points, end - start)) {
                painter->drawPolyline(points, end - start);
            }
        };
        // For points p0, p1, NaN, p3, p4 the runs are [0, 2) and [3, 5). A run that
        // stroke_dashed_in_strips declines is drawn as a plain polyline.
        for (int i = 0; i < count; ++i) {
            const QPointF& p = lines[i];
            if (std::isnan(p.x()) || std::isnan(p.y()) || std::isinf(p.y())) {
                run(i);
                start = i + 1;
            }
        }
        run(count);
        return;
    }
    QCPGraph::drawLinePlot(painter, lines);
}

void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points, DrawnAhead* kept) {
    std::size_t points = 0;
    const std::vector<CurveGraph*> curves = curves_to_draw_ahead(plot, points);
    // The first curve's clip, moved up one pixel, within the viewport: the region every image
    // covers.
    const QRect area =
        curves.empty() ? QRect() : curves.front()->clip().translated(0, -1) & plot.viewport();
    // The first graph of each curve, and the end.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // A graph with continues_curve extends the previous curve, so a curve split over several
        // graphs stays in one group.
        if (i == 0 || !curves[i]->continues_curve) {
            starts.push_back(i);
        }
    }
    const std::size_t curve_count = starts.size();
    starts.push_back(curves.size());
    // With fewer than two curves, too few readings or no area, nothing is marked and each curve
    // draws itself.
    if (curve_count < 2 || points < min_points || area.isEmpty()) {
        return;
    }
    // A group per 20,000 readings or so: laying an image on costs about as much as
    // stroking that many.
    const std::size_t count =
        std::min({curve_count, MAX_GROUPS, std::max<std::size_t>(2, points / 20000)});
    std::vector<std::vector<CurveGraph*>> groups(count);
    for (std::size_t c = 0; c < curve_count; ++c) {
        for (std::size_t i = starts[c]; i < starts[c + 1]; ++i) {
            groups[c * count / curve_count].push_back(curves[i]);
        }
    }
    std::vector<std::shared_ptr<const QImage>> images(count);
    const double ratio = plot.bufferDevicePixelRatio();
    std::vector<DrawnAhead::Key> keys;
    std::vector<std::size_t> to_draw;
    // A group whose key matches a kept one reuses its image. Only the rest are painted.
    for (std::size_t g = 0; g < count; ++g) {
        if (kept) {
            keys.push_back(key_of(groups[g], area, ratio, plot));
            for (const DrawnAhead::Group& group : kept->groups_) {
                if (group.key == keys.back()) {
                    images[g] = group.image;
                    break;
                }
            }
        }
        if (!images[g]) {
            to_draw.push_back(g);
        }
    }
    // Each thread takes the next index from the atomic counter and writes only that group's slot
    // of images.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < to_draw.size();) {
            images[to_draw[i]] = CurveGraph::draw_ahead(groups[to_draw[i]], area, ratio);
        }
    };
    try {
        // The hardware count is clamped to 2 through 4, then capped at the groups to paint, and
        // the calling thread is one of them. Three groups on eight cores give two helpers plus the
        // caller, and nothing to paint gives one thread that finds no work.
        const unsigned threads =
            std::max(1u, std::min(std::clamp(std::thread::hardware_concurrency(), 2u, 4u),
                                  unsigned(to_draw.size())));
        std::vector<std::future<void>> helpers;
        for (unsigned i = 1; i < threads; ++i) {
            helpers.push_back(std::async(std::launch::async, work));
        }
        work();
        for (auto& helper : helpers) {
            helper.get();
        }
    } catch (const std::exception&) {
        // A failure leaves no curve marked, so the plot draws every curve the usual way, and the
        // cache is emptied.
        if (kept) {
            kept->clear();
        }
        return;  // each curve draws itself, as ever
    }
    groups_drawn_count += int(to_draw.size());
    if (kept) {
        // This redraw's groups first, then those of earlier redraws (a zoom and Home, or a
        // range and back), as many as the bound on memory holds.
        std::vector<DrawnAhead::Group> groups_kept;
        for (std::size_t g = 0; g < count; ++g) {
            groups_kept.push_back(DrawnAhead::Group{std::move(keys[g]), images[g]});
        }
        // Earlier redraws' groups follow this redraw's, skipping keys this redraw already holds.
        for (DrawnAhead::Group& earlier : kept->groups_) {
            if (std::none_of(
                    groups_kept.begin(), groups_kept.begin() + long(count),
                    [&](const DrawnAhead::Group& now) { return now.key == earlier.key; })) {
                groups_kept.push_back(std::move(earlier));
            }
        }
        qsizetype bytes = 0;
        std::size_t fit = 0;
        // fit counts groups until their sizes pass the bound. With 8 MB images, 4 new groups and 8
        // earlier ones keep 8, since the ninth reaches 72 MB.
        for (; fit < groups_kept.size(); ++fit) {
            bytes += groups_kept[fit].image->sizeInBytes();
            if (bytes > MAX_KEPT_BYTES) {
                break;
            }
        }
        // A redraw is kept whole or not at all.
        groups_kept.resize(fit < count ? 0 : fit);
        kept->groups_ = std::move(groups_kept);
    }
    for (std::size_t g = 0; g < count; ++g) {
        // Each group's image goes on its first curve at the area's corner, and every curve of the
        // group is marked, so CurveGraph::draw skips them all but that first one.
        groups[g].front()->image = images[g];
        groups[g].front()->image_at = area.topLeft();
        for (CurveGraph* curve : groups[g]) {
            curve->drawn_ahead = true;
        }
    }
    ++drawn_ahead_count;
}

// While image or drawn_ahead stays set, CurveGraph::draw keeps laying the old image on or drawing
// nothing, whatever the view has become.
void forget_drawn_ahead(QCustomPlot& plot) {
    for (int i = 0; i < plot.graphCount(); ++i) {
        if (auto* curve = dynamic_cast<CurveGraph*>(plot.graph(i))) {
            curve->image.reset();
            curve->drawn_ahead = false;
        }
    }
}

int redraws_drawn_ahead() {
    return drawn_ahead_count;
}

int groups_drawn_ahead() {
    return groups_drawn_count;
}

}  // namespace qx
