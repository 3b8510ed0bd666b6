#include "chart/curve_graph.h"

#include <algorithm>
#include <exception>
#include <future>

namespace qx {

namespace {
int drawn_ahead_count = 0;
}  // namespace

CurveGraph::CurveGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

std::shared_ptr<const QImage> CurveGraph::draw_ahead(const std::vector<CurveGraph*>& curves,
                                                     QSize pixels, double pixel_ratio) {
    auto image = std::make_shared<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(pixel_ratio);
    image->fill(Qt::transparent);
    QCPPainter painter(image.get());
    // As the chart's buffer paints its layers (the raster engine has no other hint for it).
    for (CurveGraph* curve : curves) {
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
        painter->drawImage(QPointF(0, 0), *image);
        painter->restore();
        return;
    }
    if (!drawn_ahead) {
        QCPGraph::draw(painter);
    }
}

void draw_curves_ahead(QCustomPlot& plot, std::size_t min_points) {
    std::vector<CurveGraph*> curves;
    std::size_t points = 0;
    for (int i = 0; i < plot.graphCount(); ++i) {
        auto* curve = dynamic_cast<CurveGraph*>(plot.graph(i));
        if (curve && curve->realVisibility()) {
            curves.push_back(curve);
            points += std::size_t(curve->dataCount());
        }
    }
    if (curves.size() < 2 || points < min_points) {
        return;
    }
    // They must lie one after another on their layer for two images to keep their order.
    QCPLayer* layer = curves.front()->layer();
    const QList<QCPLayerable*> children = layer->children();
    const int first = children.indexOf(curves.front());
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (curves[i]->layer() != layer || children.value(first + int(i)) != curves[i]) {
            return;
        }
    }
    // Halves of about as many readings each.
    std::size_t split = 0, seen = 0;
    while (split < curves.size() - 1 && seen < points / 2) {
        seen += std::size_t(curves[split++]->dataCount());
    }
    split = std::max<std::size_t>(split, 1);
    const std::vector<CurveGraph*> earlier(curves.begin(), curves.begin() + long(split));
    const std::vector<CurveGraph*> later(curves.begin() + long(split), curves.end());
    const double ratio = plot.bufferDevicePixelRatio();
    const QSize pixels = plot.viewport().size() * ratio;
    try {
        auto later_image = std::async(std::launch::async,
                                      [&] { return CurveGraph::draw_ahead(later, pixels, ratio); });
        std::shared_ptr<const QImage> earlier_image =
            CurveGraph::draw_ahead(earlier, pixels, ratio);
        later.front()->image = later_image.get();
        earlier.front()->image = std::move(earlier_image);
        for (CurveGraph* curve : curves) {
            curve->drawn_ahead = true;
        }
        ++drawn_ahead_count;
    } catch (const std::exception&) {
        for (CurveGraph* curve : curves) {
            curve->image.reset();  // each draws itself, as ever
        }
    }
}

int redraws_drawn_ahead() {
    return drawn_ahead_count;
}

}  // namespace qx
