#include "chart/curve_graph.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <thread>

namespace qx {

namespace {

int drawn_ahead_count = 0;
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
    QCPLayer* layer = curves.front()->layer();
    const QList<QCPLayerable*> children = layer->children();
    const int first = children.indexOf(curves.front());
    const QRect clip = curves.front()->clip();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (curves[i]->layer() != layer || children.value(first + int(i)) != curves[i] ||
            curves[i]->clip() != clip) {
            return {};
        }
    }
    return curves;
}

}  // namespace

CurveGraph::CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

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
        painter.setClipRect(curve->clipRect().translated(0, -1));
        curve->applyDefaultAntialiasingHint(&painter);
        curve->QCPGraph::draw(&painter);
        painter.restore();
    }
    return image;
}

void CurveGraph::draw(QCPPainter* painter) {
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

void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points) {
    std::size_t points = 0;
    const std::vector<CurveGraph*> curves = curves_to_draw_ahead(plot, points);
    const QRect area =
        curves.empty() ? QRect() : curves.front()->clip().translated(0, -1) & plot.viewport();
    if (curves.size() < 2 || points < min_points || area.isEmpty()) {
        return;
    }
    const std::size_t count = std::min(curves.size(), MAX_GROUPS);
    std::vector<std::vector<CurveGraph*>> groups(count);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        groups[i * count / curves.size()].push_back(curves[i]);
    }
    std::vector<std::shared_ptr<const QImage>> images(count);
    std::atomic<std::size_t> next{0};
    const double ratio = plot.bufferDevicePixelRatio();
    auto work = [&] {
        for (std::size_t g; (g = next++) < count;) {
            images[g] = CurveGraph::draw_ahead(groups[g], area, ratio);
        }
    };
    try {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        std::vector<std::future<void>> helpers;
        for (unsigned i = 1; i < threads; ++i) {
            helpers.push_back(std::async(std::launch::async, work));
        }
        work();
        for (auto& helper : helpers) {
            helper.get();
        }
    } catch (const std::exception&) {
        return;  // each curve draws itself, as ever
    }
    for (std::size_t g = 0; g < count; ++g) {
        groups[g].front()->image = images[g];
        groups[g].front()->image_at = area.topLeft();
        for (CurveGraph* curve : groups[g]) {
            curve->drawn_ahead = true;
        }
    }
    ++drawn_ahead_count;
}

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

}  // namespace qx
