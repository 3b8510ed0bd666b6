#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "report/curve_series.h"

namespace qx {

// The reading time the chart's two cursors stand on, as stored timestamps (milliseconds,
// UTC), so that a span across the repeated autumn hour keeps its true length. B may lie
// before A.
struct CursorTimes {
    double a_ts = 0;
    double b_ts = 0;
    bool operator==(const CursorTimes& o) const { return a_ts == o.a_ts && b_ts == o.b_ts; }
};

constexpr double DEFAULT_THRESHOLD_F = 800;

// A reading and its stored time.
struct TimedValue {
    double value = 0;
    double ts = 0;
};

// One curve between the cursors. Damaged values (not finite) are skipped and counted;
// nothing is ever taken as 0.
struct CurveMeasurement {
    QString sid;
    QString label;
    QString color;
    // The value the drawn line has at the cursor: the reading at that time, or the line
    // between the readings either side; none outside the curve or beside a damaged value.
    std::optional<double> at_a, at_b;
    std::size_t readings = 0;                   // finite readings in the span
    std::size_t skipped = 0;                    // damaged values in the span
    std::optional<TimedValue> lowest, highest;  // the first occurrence of each
    std::optional<double> mean;                 // of the finite readings
    double above_ms = 0;  // along the drawn line between the cursors, where it is drawn

    std::optional<double> delta() const;                           // B − A, °F
    std::optional<double> rate_per_h(const CursorTimes& t) const;  // °F/h; none when A = B
};

struct Measurements {
    CursorTimes times;
    double threshold_f = DEFAULT_THRESHOLD_F;
    std::vector<CurveMeasurement> curves;  // in drawing order
    double dt_ms() const { return times.b_ts - times.a_ts; }
};

// A logger writes the channels of one sample a few milliseconds apart: in time order, a
// reading less than this after the one before belongs to the same sample, unless its curve
// has another reading in that sample already (a fast logger's next sample). The cursors
// stand on samples as a whole.
constexpr double SAMPLE_GAP_MS = 500;

// Measures every curve over the span between the cursors, the samples they stand on
// included whole; where `include` is given, only the curves it accepts (by id).
Measurements measure(const CurveMap& curves, const CursorTimes& times, double threshold_f,
                     const std::function<bool(const QString& sid)>& include = {});

// The drawn line's value at `ts`: the reading there, or the straight line between the
// finite readings either side. A damaged reading breaks the line, so beside one there is
// no value. (A cursor's value is the curve's reading of the cursor's sample where it has
// one, this otherwise.)
std::optional<double> value_at(const CurveSeries& s, double ts);

// The samples of the curves (those `include` accepts, where given), each by the time of its
// first reading, ascending: the times the cursors snap to.
std::vector<double> reading_times(const CurveMap& curves,
                                  const std::function<bool(const QString& sid)>& include = {});
// The sample time nearest to `ts` (the earlier on a tie); none without readings.
std::optional<double> snap_to_reading(const std::vector<double>& times, double ts);
// The sample time `steps` samples away from `ts` (negative: earlier), kept within the
// first and last sample.
std::optional<double> step_reading(const std::vector<double>& times, double ts, int steps);

// The measurements as the texts the window, the clipboard, the CSV and the report show.
struct MeasurementTable {
    QString span;                   // "A … · B … · Δt …"
    QStringList columns;            // heading, the curve label first
    std::vector<QStringList> rows;  // one per curve, as many cells as columns
};
MeasurementTable measurement_table(const Measurements& m);
// A time as the table's header shows it: local wall clock with the UTC offset.
QString cursor_time_text(double ts_ms);
// A signed duration as "H:MM:SS" ("−" before a negative one).
QString duration_text(double ms);

// The table as tab-separated lines (the header line first), for pasting into a spreadsheet.
QString measurement_tsv(const MeasurementTable& table);
// The table as CSV: the span line, the heading and the rows, CR LF line ends.
QByteArray measurement_csv(const MeasurementTable& table);

}  // namespace qx
