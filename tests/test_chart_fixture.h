/*
 * Builds repeatable synthetic curve data for the chart tests. chart_time turns UTC calendar fields
 * into a ChartTime. series_of wraps parallel time and value vectors into a CurveSeries with a "Ch
 * N" or "TC N" label, a default colour, a line width and, for thermocouples, a dash pattern.
 * heat_cycle feeds many such series into one CurveMap. Each series follows the same temperature
 * profile, shifted by its own lag and offset and given noise from one fixed-seed generator.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <random>

#include "report/curve_series.h"
#include "chart/line_chart.h"

namespace qx::test {

// Fields are read as UTC, so the resulting instant does not depend on the machine's time zone.
inline ChartTime chart_time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ChartTime::from_wall_clock(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

inline CurveSeries series_of(const std::vector<ChartTime>& dts, const std::vector<double>& vals,
                             int channel = 0, bool thermocouple = false) {
    CurveSeries s;
    s.dts = dts;
    s.vals = vals;
    s.channel_db_id = channel;
    // The label is one-based: channel 0 becomes "Ch 1", or "TC 1" for a thermocouple.
    s.label = QStringLiteral("%1 %2").arg(thermocouple ? "TC" : "Ch").arg(channel + 1);
    s.color = LineChart::get_default_color(channel);
    s.thick = thermocouple ? 1.0 : 1.5;
    if (thermocouple) {
        s.style = LineStyle{0, {3, 1, 1, 1}};
    }
    return s;
}

// A post-weld heat treatment as a controller logs it: ramp up at about 200 °F/h, soak at
// 1150 °F, controlled cooling to 600 °F, then free cooling. Each curve lags and
// overshoots a little differently and carries a little measuring noise.
inline CurveMap heat_cycle(int channels, int thermocouples, ChartTime start, int readings,
                           int step_s) {
    CurveMap out;
    // The fixed seed gives the same noise on every run. One generator is drawn from in curve
    // order, so adding a curve earlier in the loop changes the noise of every later curve.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.6);
    const double hours = double(readings) * step_s / 3600.0;
    // Phase lengths scale with the run but are capped. For example, 1300 readings at 30 s make
    // 10.83 h, giving a 3.25 h ramp, a 2.0 h soak (capped) and a 2.17 h controlled cooling, with
    // the rest free cooling.
    const double ramp_h = std::min(5.5, hours * 0.3), soak_h = std::min(2.0, hours * 0.2),
                 cool_h = std::min(2.2, hours * 0.2);
    auto profile = [&](double h, double lag, double offset) {
        // The lag delays a curve, and the clamp at zero holds it at 70 °F until its lag has
        // passed.
        h = std::max(0.0, h - lag);
        if (h < ramp_h) {
            return 70 + (1150 - 70) * h / ramp_h + offset * h / ramp_h;
        }
        if (h < ramp_h + soak_h) {
            const double t = h - ramp_h;
            // The damped sine adds a 12 °F overshoot that dies out early in the soak.
            return 1150 + offset + 12 * std::exp(-t * 3) * std::sin(t * 9);
        }
        if (h < ramp_h + soak_h + cool_h) {
            return 1150 + offset - (1150 - 600) * (h - ramp_h - soak_h) / cool_h;
        }
        // Free cooling starts at 600 + offset, matching the end of controlled cooling, and decays
        // toward 70 °F with a 2.5 h time constant.
        return 70 + (530 + offset) * std::exp(-(h - ramp_h - soak_h - cool_h) / 2.5);
    };
    for (int c = 0; c < channels + thermocouples; ++c) {
        const bool tc = c >= channels;
        const int index = tc ? c - channels : c;
        std::vector<ChartTime> dts;
        std::vector<double> vals;
        dts.reserve(readings);
        vals.reserve(readings);
        const double lag = 0.04 * index + (tc ? 0.12 : 0.0);
        // Offsets cycle through -8, -4, 0, 4 and 8 by index, and thermocouples sit 15 lower. TC 2
        // (index 1), for example, gets a lag of 0.16 h and an offset of -19.
        const double offset = (index % 5) * 4.0 - 8.0 + (tc ? -15.0 : 0.0);
        for (int i = 0; i < readings; ++i) {
            // The 64-bit cast comes first so the microsecond product cannot overflow int; 8640
            // readings at 10 s already reach 8.64e10 µs.
            dts.push_back(start + std::int64_t(i) * step_s * ChartTime::US_PER_SECOND);
            vals.push_back(
                std::round((profile(i * step_s / 3600.0, lag, offset) + noise(rng)) * 10) / 10);
        }
        const QString sid = QStringLiteral("%1 %2").arg(tc ? "TC" : "Ch").arg(index + 1);
        // Each curve is keyed by the same text as its label.
        out.set(sid, series_of(dts, vals, index, tc));
    }
    (void)hours;
    return out;
}

}  // namespace qx::test
