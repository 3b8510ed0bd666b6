/*
 * Forwards drawing done on a paint device to another QPainter. The engine maps each path and
 * polygon into device coordinates with the source painter's combined transform. Where a shape
 * crosses the clip rectangle, the engine cuts it by hand. Open polylines are thinned with
 * Douglas-Peucker and rounded to a 0.1 pixel grid before they reach the target. Pen, brush,
 * opacity and antialiasing are read from the source painter at each draw call and copied onto the
 * target only where they differ. The device reports its pixel size, and a millimetre size and dpi
 * derived from the given dpi.
 */
#include "chart/svg_outline.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace qx {

namespace {

// Smaller deviations than this (in device pixels) cannot be seen in a printed chart.
constexpr double SIMPLIFY_TOLERANCE = 0.5;
// Kept points are rounded to multiples of this step, and a point equal to the one kept before it
// is dropped.
constexpr double COORD_STEP = 0.1;

// Squared distance from p to segment a-b. t is p's projection onto the line, clamped to [0,1], so
// points past an end measure to that end. A zero-length segment leaves t at 0 and measures to a.
// Example: p=(1,1), a=(0,0), b=(2,0) gives t=0.5, closest point (1,0), result 1.
double dist_to_segment_sq(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len_sq = ab.x() * ab.x() + ab.y() * ab.y();
    double t = 0;
    if (len_sq > 0) {
        t = std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len_sq, 0.0, 1.0);
    }
    const QPointF d = p - (a + t * ab);
    return d.x() * d.x() + d.y() * d.y();
}

// Douglas-Peucker without recursion: keeps the points that lie farther than the
// tolerance from the chord of their stretch.
QPolygonF simplify(const QPolygonF& in) {
    // With fewer than three points there is nothing between the two ends to drop.
    const int n = in.size();
    if (n < 3) {
        return in;
    }
    std::vector<bool> keep(n, false);
    keep[0] = keep[n - 1] = true;
    // Each stretch whose farthest interior point lies beyond the tolerance is split at that point
    // into two stretches. The ends of every stretch are already marked as kept.
    std::vector<std::pair<int, int>> stack{{0, n - 1}};
    const double tol_sq = SIMPLIFY_TOLERANCE * SIMPLIFY_TOLERANCE;
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        double worst = -1;
        int worst_i = -1;
        for (int i = first + 1; i < last; ++i) {
            const double d = dist_to_segment_sq(in[i], in[first], in[last]);
            if (d > worst) {
                worst = d;
                worst_i = i;
            }
        }
        // worst_i stays -1 when first and last are neighbours. tol_sq is 0.25, so a point 0.5 px
        // off the chord is still dropped.
        if (worst_i >= 0 && worst > tol_sq) {
            keep[worst_i] = true;
            stack.push_back({first, worst_i});
            stack.push_back({worst_i, last});
        }
    }
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        if (!keep[i]) {
            continue;
        }
        // Example: x=12.345 gives 123.45 steps, which rounds to 123, so x becomes 12.3.
        const QPointF p(std::round(in[i].x() / COORD_STEP) * COORD_STEP,
                        std::round(in[i].y() / COORD_STEP) * COORD_STEP);
        if (out.isEmpty() || out.back() != p) {
            out.push_back(p);
        }
    }
    return out;
}

// Liang-Barsky: the part of segment a-b inside r, if any.
std::optional<std::pair<QPointF, QPointF>> clip_segment(QPointF a, QPointF b, const QRectF& r) {
    // t0 and t1 bound the part of a+t·(b−a) that lies inside r. An edge being entered (p<0) raises
    // t0, and an edge being left (p>0) lowers t1. A segment parallel to an edge (p=0) with q<0
    // lies wholly outside it. Example: a=(-1,5), b=(9,5), r spanning x 0..10: t0=0.1, t1=1, giving
    // (0,5)-(9,5).
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return std::nullopt;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return std::nullopt;
        }
    }
    return std::pair{QPointF(a.x() + t0 * dx, a.y() + t0 * dy),
                     QPointF(a.x() + t1 * dx, a.y() + t1 * dy)};
}

// Splits the line into runs inside the clip. A run ends where a segment lies wholly outside. A new
// run starts where a clipped segment's start differs from the current run's last point, which
// happens where the line re-enters the rectangle.
std::vector<QPolygonF> clip_polyline(const QPolygonF& line, const std::optional<QRectF>& clip) {
    if (!clip || clip->contains(line.boundingRect())) {
        return {line};
    }
    std::vector<QPolygonF> runs;
    QPolygonF run;
    for (int i = 0; i + 1 < line.size(); ++i) {
        const auto seg = clip_segment(line[i], line[i + 1], *clip);
        if (!seg) {
            if (!run.isEmpty()) {
                runs.push_back(run);
                run.clear();
            }
            continue;
        }
        if (run.isEmpty() || run.back() != seg->first) {
            if (!run.isEmpty()) {
                runs.push_back(run);
                run.clear();
            }
            run.push_back(seg->first);
        }
        run.push_back(seg->second);
    }
    if (!run.isEmpty()) {
        runs.push_back(run);
    }
    return runs;
}

class OutlineEngine final : public QPaintEngine {
public:
    explicit OutlineEngine(QPainter* target)
        : QPaintEngine(QPaintEngine::AllFeatures), target_(target) {}

    // Begin, end and state updates do nothing, because each draw call reads the current state from
    // painter() itself.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override {
        const QPainterPath dev = painter()->combinedTransform().map(path);
        const auto clip = clip_rect();
        const QPen pen = painter()->pen();
        const QBrush brush = painter()->brush();
        if (clip) {
            // Bounds are widened by half the pen width, so a stroke whose edge reaches over the
            // clip counts as crossing it.
            const double half = pen.style() == Qt::NoPen ? 0.0 : pen.widthF() / 2;
            const QRectF bounds = dev.boundingRect().adjusted(-half, -half, half, half);
            if (!clip->intersects(bounds)) {
                return;
            }
            if (!clip->contains(bounds)) {
                draw_clipped_path(dev, *clip, pen, brush);
                return;
            }
        }
        sync(pen, brush);
        target_->drawPath(dev);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        const QTransform t = painter()->combinedTransform();
        QPolygonF poly;
        poly.reserve(count);
        for (int i = 0; i < count; ++i) {
            poly.push_back(t.map(points[i]));
        }
        const auto clip = clip_rect();
        // Polylines are stroked with no brush. Each clipped run is simplified, and runs left with
        // fewer than two points draw nothing.
        if (mode == PolylineMode) {
            sync(painter()->pen(), Qt::NoBrush);
            for (const QPolygonF& run : clip_polyline(poly, clip)) {
                const QPolygonF thin = simplify(run);
                if (thin.size() >= 2) {
                    target_->drawPolyline(thin);
                }
            }
            return;
        }
        // Filled polygons become a closed path so they can be cut against the clip box like any
        // other path.
        QPainterPath path;
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        path.addPolygon(poly);
        path.closeSubpath();
        if (clip && !clip->contains(poly.boundingRect())) {
            draw_clipped_path(path, *clip, painter()->pen(), painter()->brush());
            return;
        }
        sync(painter()->pen(), painter()->brush());
        target_->drawPolygon(poly, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        // save/restore keeps the combined transform from leaking into later draws on the target.
        target_->save();
        target_->setTransform(painter()->combinedTransform(), true);
        target_->drawPixmap(r, pm, sr);
        target_->restore();
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override {
        target_->save();
        target_->setTransform(painter()->combinedTransform(), true);
        target_->drawImage(r, image, sr, flags);
        target_->restore();
    }

private:
    // The clip in device coordinates. A clip of any shape is taken as its bounding rectangle.
    std::optional<QRectF> clip_rect() const {
        QPainter* p = painter();
        if (!p->hasClipping()) {
            return std::nullopt;
        }
        return p->combinedTransform().mapRect(p->clipBoundingRect());
    }

    // Each state is set on the target only when it differs from the target's current one.
    void sync(const QPen& pen, const QBrush& brush) {
        if (target_->pen() != pen) {
            target_->setPen(pen);
        }
        if (target_->brush() != brush) {
            target_->setBrush(brush);
        }
        const qreal opacity = painter()->opacity();
        if (target_->opacity() != opacity) {
            target_->setOpacity(opacity);
        }
        const bool aa = painter()->testRenderHint(QPainter::Antialiasing);
        if (target_->testRenderHint(QPainter::Antialiasing) != aa) {
            target_->setRenderHint(QPainter::Antialiasing, aa);
        }
    }

    // Fill and stroke are clipped apart. The fill is intersected with the clip box as a path. The
    // stroke is cut per segment into runs, so it gains no lines along the clip edge. These runs
    // are not simplified.
    void draw_clipped_path(const QPainterPath& dev, const QRectF& clip, const QPen& pen,
                           const QBrush& brush) {
        if (brush.style() != Qt::NoBrush) {
            QPainterPath box;
            box.addRect(clip);
            sync(Qt::NoPen, brush);
            target_->drawPath(dev.intersected(box));
        }
        if (pen.style() != Qt::NoPen) {
            sync(pen, Qt::NoBrush);
            for (const QPolygonF& sub : dev.toSubpathPolygons()) {
                for (const QPolygonF& run : clip_polyline(sub, clip)) {
                    target_->drawPolyline(run);
                }
            }
        }
    }

    QPainter* target_;
};

}  // namespace

OutlineDevice::OutlineDevice(QPainter* target, QSize size, double dpi)
    : engine_(std::make_unique<OutlineEngine>(target)), size_(size), dpi_(dpi) {}

OutlineDevice::~OutlineDevice() = default;

QPaintEngine* OutlineDevice::paintEngine() const {
    return engine_.get();
}

int OutlineDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            // Millimetres follow from pixels and dpi. Example: 1000 px at 100 dpi gives 254 mm.
            return qRound(size_.width() * 25.4 / dpi_);
        case PdmHeightMM:
            return qRound(size_.height() * 25.4 / dpi_);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return qRound(dpi_);
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // With a pixel ratio of 1, the scaled ratio is just the scale factor.
            return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

}  // namespace qx
