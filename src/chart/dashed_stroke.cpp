#include "chart/dashed_stroke.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace qx {

namespace {

// Curves are drawn ahead on several threads.
std::atomic<bool> in_strips{true};
std::atomic<int> stroked_count{0};
// Columns per strip: narrow strips keep each fill's outline small; each fill costs a little.
constexpr int STRIP_PX = 8;
// Points this far outside the clip (in pixels) are left to Qt, whose dasher skips the
// dashes of lines wholly outside the device; lines that long would have thousands of
// dashes made here for nothing.
constexpr double FAR_PX = 4096;
// Qt draws a dashed line or element spanning more pattern repeats than this solid.
constexpr double QT_SOLID_REPEATS = 10000;
// A line of more dashes than this runs mostly outside the device (a dense line across a
// whole plot has a few thousand): Qt's dasher only counts those through, where here each
// would be made and sorted.
constexpr double MAX_DASHES = 50000;

bool integral(double v) {
    return v == std::round(v);
}

// The length of one repeat of the pen's dash pattern, in the user's units, as Qt counts it.
double pattern_length(const QPen& pen) {
    const QVector<qreal> pattern = pen.dashPattern();
    double length = 0;
    for (int i = 0; i < std::min(pattern.size(), 32); ++i) {
        length += std::max(pattern[i], qreal(0));
    }
    return length * pen.widthF();
}

// Whether Qt's own stroke of this pen through this painter is a plain dashed outline
// filled under the current transform, which the strips reproduce.
bool strips_draw_alike(const QPainter& painter, const QPen& pen) {
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform& world = painter.worldTransform();
    return engine && engine->type() == QPaintEngine::Raster &&
           painter.testRenderHint(QPainter::Antialiasing) && painter.hasClipping() &&
           !painter.viewTransformEnabled() && world.type() <= QTransform::TxScale &&
           world.m11() > 0 && world.m22() > 0 && painter.device() &&
           integral(painter.device()->devicePixelRatioF()) && pen.style() != Qt::SolidLine &&
           pen.style() != Qt::NoPen && !pen.isCosmetic() &&
           // Qt strokes a pen of at most a device pixel as a hairline.
           pen.widthF() * std::min(world.m11(), world.m22()) *
                   painter.device()->devicePixelRatioF() >
               1 &&
           pen.capStyle() != Qt::RoundCap && pen.joinStyle() != Qt::RoundJoin &&
           pen.brush().style() == Qt::SolidPattern;
}

}  // namespace

bool set_dashes_in_strips(bool on) {
    return in_strips.exchange(on);
}

int lines_stroked_in_strips() {
    return stroked_count;
}

bool stroke_dashed_in_strips(QPainter& painter, const QPointF* points, int count) {
    const QPen pen = painter.pen();
    if (!in_strips || count < 2 || !strips_draw_alike(painter, pen)) {
        return false;
    }
    const QTransform world = painter.worldTransform();
    const double repeat = pattern_length(pen);
    // The clip on the device, in the painter's logical pixels, which strips are cut from.
    const QPaintDevice& device = *painter.device();
    const double ratio = device.devicePixelRatioF();
    const QRectF clip = world.mapRect(painter.clipBoundingRect()) &
                        QRectF(0, 0, device.width() / ratio, device.height() / ratio);
    const double device_extent = std::max(device.width(), device.height()) / ratio;
    if (clip.isEmpty() || !(repeat > 0) ||
        device_extent / std::min(world.m11(), world.m22()) / repeat > QT_SOLID_REPEATS) {
        return false;
    }
    QPainterPath line(points[0]);
    double length = 0;
    for (int i = 0; i < count; ++i) {
        const QPointF at = world.map(points[i]);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || at.x() < clip.left() - FAR_PX ||
            at.x() > clip.right() + FAR_PX) {
            return false;
        }
        if (i > 0) {
            const double segment = QLineF(points[i - 1], points[i]).length();
            length += segment;
            if (segment / repeat > QT_SOLID_REPEATS || length / repeat > MAX_DASHES) {
                return false;
            }
            line.lineTo(points[i]);
        }
    }
    const QPainterPath outline = QPainterPathStroker(pen).createStroke(line);

    // Each dash (a closed subpath of the outline) goes to the strips its columns reach
    // into, with a pixel to spare for antialiasing.
    const int first_px = int(std::floor(clip.left()));
    const int strips = int(std::ceil(clip.right()) - first_px) / STRIP_PX + 1;
    std::vector<std::vector<std::pair<int, int>>> in_strip(static_cast<std::size_t>(strips));
    const int elements = outline.elementCount();
    for (int begin = 0; begin < elements;) {
        int end = begin + 1;
        while (end < elements && !outline.elementAt(end).isMoveTo()) {
            if (!outline.elementAt(end).isLineTo()) {
                return false;  // nothing is drawn yet
            }
            ++end;
        }
        double x0 = outline.elementAt(begin).x, x1 = x0;
        for (int i = begin + 1; i < end; ++i) {
            x0 = std::min(x0, outline.elementAt(i).x);
            x1 = std::max(x1, outline.elementAt(i).x);
        }
        const double left = world.m11() * x0 + world.dx() - 1 - first_px;
        const double right = world.m11() * x1 + world.dx() + 1 - first_px;
        const int from = std::max(0, int(std::floor(left / STRIP_PX)));
        const int to = std::min(strips - 1, int(std::floor(right / STRIP_PX)));
        for (int s = from; s <= to; ++s) {
            in_strip[std::size_t(s)].emplace_back(begin, end);
        }
        begin = end;
    }

    QPainterPath strip;
    strip.setFillRule(Qt::WindingFill);
    for (int s = 0; s < strips; ++s) {
        const auto& dashes = in_strip[std::size_t(s)];
        if (dashes.empty()) {
            continue;
        }
        strip.clear();
        strip.setFillRule(Qt::WindingFill);
        for (const auto& [begin, end] : dashes) {
            const QPainterPath::Element& start = outline.elementAt(begin);
            strip.moveTo(start.x, start.y);
            for (int i = begin + 1; i < end; ++i) {
                const QPainterPath::Element& e = outline.elementAt(i);
                strip.lineTo(e.x, e.y);
            }
        }
        painter.save();
        // The strip's columns, in whole pixels of the device.
        painter.resetTransform();
        painter.setClipRect(QRect(first_px + s * STRIP_PX, int(std::floor(clip.top())) - 1,
                                  STRIP_PX, int(std::ceil(clip.height())) + 2),
                            Qt::IntersectClip);
        painter.setTransform(world);
        painter.fillPath(strip, pen.brush());
        painter.restore();
    }
    ++stroked_count;
    return true;
}

}  // namespace qx
