#pragma once

#include "chart/chart_items.h"

#include <qcustomplot.h>

#include <optional>
#include <utility>
#include <vector>

#include "store/chart_time.h"

namespace qx {

class LineChart;

// What the heat-treatment check draws over the curves: the hold band and the stretches of
// curves where a rate limit is broken (their readings, NaN a gap).
struct HtOverlay {
    std::optional<std::pair<double, double>> band_f;  // lowest and highest hold temperature
    std::vector<std::vector<std::pair<ChartTime, double>>> breaks;
};

// A light band across the whole width between two temperatures, under the curves.
class HoldBand : public QCPItemRect {
    Q_OBJECT
public:
    explicit HoldBand(QCustomPlot* plot);
    void set_band(const QCPAxisRect* rect, QCPAxis* x, QCPAxis* y, double from_f, double to_f);
    double from_f() const { return from_; }
    double to_f() const { return to_; }

private:
    double from_ = 0, to_ = 0;
};

// A stretch of a curve gone over with a broad translucent stroke, as with a highlighter,
// under the curve itself: it marks a span of time without covering any label.
class RateBreakStretch : public QCPAbstractItem {
    Q_OBJECT
public:
    // `points` are x in seconds and y in °F on the chart's first axes; NaN y is a gap.
    RateBreakStretch(QCustomPlot* plot, QVector<QPointF> points, double width_px);
    const QVector<QPointF>& points() const { return points_; }
    double width_px() const { return width_; }
    double selectTest(const QPointF& pos, bool only_selectable,
                      QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QVector<QPointF> points_;
    double width_;
};

// Replaces the overlay items of a chart with `overlay` (nothing: removes them); the caller
// redraws.
void draw_ht_overlay(LineChart& chart, const std::optional<HtOverlay>& overlay);
// Gives an image copy the overlay items of the chart it copies.
void copy_ht_overlay(const QCustomPlot& from, LineChart& to);

}  // namespace qx
