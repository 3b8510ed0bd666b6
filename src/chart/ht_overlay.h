#pragma once

#include "chart/chart_items.h"

#include <qcustomplot.h>

#include <optional>
#include <utility>
#include <vector>

#include "store/chart_time.h"

namespace qx {

class LineChart;

// What the heat-treatment check draws over the curves: the hold band and the places where
// a rate limit is broken.
struct HtOverlay {
    std::optional<std::pair<double, double>> band_f;  // lowest and highest hold temperature
    std::vector<std::pair<ChartTime, double>> breaks;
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

// A ring of a fixed size on the screen around a reading.
class RateBreakMarker : public AnchoredCircle {
    Q_OBJECT
public:
    RateBreakMarker(QCustomPlot* plot, double diameter_px, const QColor& color);
};

// Replaces the overlay items of a chart with `overlay` (nothing: removes them); the caller
// redraws.
void draw_ht_overlay(LineChart& chart, const std::optional<HtOverlay>& overlay);
// Gives an image copy the overlay items of the chart it copies.
void copy_ht_overlay(const QCustomPlot& from, LineChart& to);

}  // namespace qx
