/*
 * Measures curves between two cursors, A and B, and turns the results into a table that can be
 * written as TSV or CSV. measure first finds where each cursor's sample ends, using sample_end
 * over the included curves, and then gives each curve to measure_curve. measure_curve works out
 * the values at each cursor, the lowest and highest readings, the mean, the number of skipped
 * readings, and the time spent above a threshold. reading_times merges the times of all curves
 * into one sorted list of sample start times, which snap_to_reading and step_reading use to move a
 * cursor. sample_end and reading_times both split readings into samples with starts_sample, so
 * they agree on where each sample begins and ends.
 */
#include "report/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "report/csv_text.h"
#include "store/local_time.h"
#include "store/sorted_runs.h"

namespace qx {

namespace {

constexpr double MS_PER_HOUR = 3600000.0;
const QString NONE = QStringLiteral("\u2014");

// How long the straight line from (t0, v0) to (t1, v1) stays above `threshold`.
double above_on_segment(double t0, double v0, double t1, double v1, double threshold) {
    const double dt = t1 - t0;
    if (v0 > threshold && v1 > threshold) {
        return dt;
    }
    if (v0 <= threshold && v1 <= threshold) {
        return 0;
    }
    // Only one end is above here, so high is greater than low and the division is safe. A value
    // equal to the threshold counts as not above. Example: (0, 90) to (10, 110) with threshold 100
    // gives 10 * (110 - 100) / (110 - 90) = 5.
    const double high = std::max(v0, v1), low = std::min(v0, v1);
    return dt * (high - threshold) / (high - low);
}

// Whether a reading of a curve at `t` starts a new sample, after the sample's last reading
// at `end`; `seen_at` is the curve's reading in the sample so far (none: it has none).
bool starts_sample(double t, double end, const std::optional<double>& seen_at) {
    // A new sample starts after a gap of at least SAMPLE_GAP_MS since the sample's last reading,
    // or when the same curve is read again at a different time. A second reading of a curve at the
    // same time stays in the current sample.
    return t - end >= SAMPLE_GAP_MS || (seen_at && *seen_at != t);
}

// The last reading time of the sample that starts at `ts`, found as reading_times does.
double sample_end(const CurveMap& curves, const std::function<bool(const QString& sid)>& include,
                  double ts) {
    // For each included curve, this holds its next unused time (starting at the first time at or
    // after ts) and its reading in the sample so far.
    struct Next {
        const std::vector<double>* times;
        std::size_t i;
        std::optional<double> seen_at;
    };
    std::vector<Next> next;
    for (const auto& [sid, s] : curves) {
        if (!include || include(sid)) {
            const auto& t = s.dts_ORIG;
            next.push_back({&t, std::size_t(std::lower_bound(t.begin(), t.end(), ts) - t.begin()),
                            std::nullopt});
        }
    }
    double end = ts;
    // This is a k-way merge: each pass takes the earliest unused time among the curves and stops
    // before the reading that would start the next sample. With no reading at or after ts, the
    // result is ts itself.
    for (;;) {
        Next* soonest = nullptr;
        for (Next& n : next) {
            // The strict comparison gives a tie to the curve that comes first in map order.
            if (n.i < n.times->size() &&
                (!soonest || (*n.times)[n.i] < (*soonest->times)[soonest->i])) {
                soonest = &n;
            }
        }
        if (!soonest) {
            return end;
        }
        const double t = (*soonest->times)[soonest->i];
        if (starts_sample(t, end, soonest->seen_at)) {
            return end;
        }
        soonest->seen_at = t;
        end = t;
        ++soonest->i;
    }
}

// A curve's value at a cursor: its reading of the cursor's sample [ts, end], or the line.
std::optional<double> value_at_sample(const CurveSeries& s, double ts, double end) {
    // n guards against times and values of different lengths; only the indices both vectors hold
    // are used.
    const std::size_t n = std::min(s.dts_ORIG.size(), s.vals.size());
    const auto begin = s.dts_ORIG.begin();
    const std::size_t i = std::size_t(std::lower_bound(begin, begin + long(n), ts) - begin);
    // The curve's first reading at or after ts is used when it falls within the sample. If that
    // reading is not finite, the result is none, and there is no interpolation.
    if (i < n && s.dts_ORIG[i] <= end) {
        return std::isfinite(s.vals[i]) ? std::optional<double>(s.vals[i]) : std::nullopt;
    }
    return value_at(s, ts);
}

CurveMeasurement measure_curve(const QString& sid, const CurveSeries& s, const CursorTimes& t,
                               double threshold, double a_end, double b_end) {
    CurveMeasurement m;
    m.sid = sid;
    m.label = s.label;
    m.color = s.color;
    m.at_a = value_at_sample(s, t.a_ts, a_end);
    m.at_b = value_at_sample(s, t.b_ts, b_end);
    // lo is the earlier cursor and hi is the end of the later cursor's sample, so every reading of
    // the later sample is counted.
    const double lo = std::min(t.a_ts, t.b_ts);
    const double hi = t.a_ts < t.b_ts ? b_end : a_end;
    const std::size_t n = std::min(s.dts_ORIG.size(), s.vals.size());
    const auto begin = s.dts_ORIG.begin(), end = begin + long(n);
    // The readings in [first, last) are those with times in [lo, hi].
    const std::size_t first = std::size_t(std::lower_bound(begin, end, lo) - begin);
    const std::size_t last = std::size_t(std::upper_bound(begin, end, hi) - begin);
    // The sum is kept in long double so that long ranges lose less precision before the mean is
    // taken.
    long double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double v = s.vals[i];
        // A non-finite reading is counted as skipped and left out of the extremes and the mean.
        // The segments on either side of it add no time above the threshold.
        if (!std::isfinite(v)) {
            ++m.skipped;
            continue;
        }
        ++m.readings;
        sum += v;
        if (!m.lowest || v < m.lowest->value) {
            m.lowest = TimedValue{v, s.dts_ORIG[i]};
        }
        if (!m.highest || v > m.highest->value) {
            m.highest = TimedValue{v, s.dts_ORIG[i]};
        }
        // Time above is added only for segments between consecutive readings in range whose two
        // ends are both finite; v has already been checked.
        if (i > first && std::isfinite(s.vals[i - 1])) {
            m.above_ms +=
                above_on_segment(s.dts_ORIG[i - 1], s.vals[i - 1], s.dts_ORIG[i], v, threshold);
        }
    }
    // The drawn line from the earlier cursor to the first reading after it, and from the
    // last reading to the later cursor (or, with no reading between them, from one cursor
    // to the other): curves logged at other times than the cursor's count up to it too.
    const std::optional<double> at_lo = t.a_ts <= t.b_ts ? m.at_a : m.at_b;
    const std::optional<double> at_hi = t.a_ts <= t.b_ts ? m.at_b : m.at_a;
    // With no reading between the cursors, the interpolated cursor values span the whole interval
    // from lo to hi.
    if (first == last) {
        if (at_lo && at_hi) {
            m.above_ms += above_on_segment(lo, *at_lo, hi, *at_hi, threshold);
        }
    } else {
        if (at_lo && std::isfinite(s.vals[first])) {
            m.above_ms += above_on_segment(lo, *at_lo, s.dts_ORIG[first], s.vals[first], threshold);
        }
        if (at_hi && std::isfinite(s.vals[last - 1])) {
            m.above_ms +=
                above_on_segment(s.dts_ORIG[last - 1], s.vals[last - 1], hi, *at_hi, threshold);
        }
    }
    // The mean stays none unless at least one finite reading was found.
    if (m.readings > 0) {
        m.mean = double(sum / (long double)m.readings);
    }
    return m;
}

// A damaged reading far off any temperature (1e300) reads in a dozen characters rather
// than in 300 digits.
QString number_text(const std::optional<double>& v) {
    if (!v) {
        return NONE;
    }
    // Below 1e12 in magnitude, the value is shown with one decimal place, otherwise with six
    // significant digits.
    return std::abs(*v) < 1e12 ? QString::number(*v, 'f', 1) : QString::number(*v, 'g', 6);
}

}  // namespace

// An exact time match returns that reading, or none if it is not finite. Otherwise the value is
// interpolated between the two neighbouring readings. The result is none before the first reading,
// after the last one, or next to a non-finite reading. Example: (0, 100) and (10, 200) at ts 5
// gives 100 + 100 * 5 / 10 = 150.
std::optional<double> value_at(const CurveSeries& s, double ts) {
    const std::size_t n = std::min(s.dts_ORIG.size(), s.vals.size());
    const auto begin = s.dts_ORIG.begin();
    const std::size_t i = std::size_t(std::lower_bound(begin, begin + long(n), ts) - begin);
    if (i < n && s.dts_ORIG[i] == ts) {
        return std::isfinite(s.vals[i]) ? std::optional<double>(s.vals[i]) : std::nullopt;
    }
    if (i == 0 || i == n || !std::isfinite(s.vals[i - 1]) || !std::isfinite(s.vals[i])) {
        return std::nullopt;
    }
    const double t0 = s.dts_ORIG[i - 1], t1 = s.dts_ORIG[i];
    const double v0 = s.vals[i - 1], v1 = s.vals[i];
    return v0 + (v1 - v0) * (ts - t0) / (t1 - t0);
}

std::optional<double> CurveMeasurement::delta() const {
    // The delta is the value at B minus the value at A, and only exists when both are known.
    if (!at_a || !at_b) {
        return std::nullopt;
    }
    return *at_b - *at_a;
}

std::optional<double> CurveMeasurement::rate_per_h(const CursorTimes& t) const {
    const std::optional<double> d = delta();
    // Cursors at the same time would divide by zero. If B is before A, both the delta and the time
    // flip sign, so the rate keeps its meaning. Example: a change of 30 over 1800000 ms gives 30 /
    // 0.5 = 60 per hour.
    if (!d || t.b_ts == t.a_ts) {
        return std::nullopt;
    }
    return *d / ((t.b_ts - t.a_ts) / MS_PER_HOUR);
}

Measurements measure(const CurveMap& curves, const CursorTimes& times, double threshold_f,
                     const std::function<bool(const QString& sid)>& include) {
    Measurements out;
    out.times = times;
    out.threshold_f = threshold_f;
    out.curves.reserve(curves.size());
    // The sample ends are found once over the included curves and shared by every curve, so all
    // rows use the same samples.
    const double a_end = sample_end(curves, include, times.a_ts);
    const double b_end = sample_end(curves, include, times.b_ts);
    for (const auto& [sid, series] : curves) {
        if (!include || include(sid)) {
            out.curves.push_back(measure_curve(sid, series, times, threshold_f, a_end, b_end));
        }
    }
    return out;
}

std::vector<double> reading_times(const CurveMap& curves,
                                  const std::function<bool(const QString& sid)>& include) {
    // The curves' times, each curve's in order, are merged pairwise: a long range of many
    // curves holds millions, which a sort of all of them took long over. Curves logged
    // together share their times: those of a curve like the one before are left out.
    std::vector<std::pair<double, std::uint32_t>> readings;  // time, curve
    const std::vector<double>* last = nullptr;
    std::uint32_t curve = 0;
    for (const auto& [sid, series] : curves) {
        if (include && !include(sid)) {
            continue;
        }
        // This compares against the previous kept curve only, so identical time lists that are not
        // next to each other in the map are merged twice.
        if (last && series.dts_ORIG == *last) {
            continue;
        }
        last = &series.dts_ORIG;
        for (double t : series.dts_ORIG) {
            readings.emplace_back(t, curve);
        }
        // curve numbers only the curves that were kept; seen_at below is indexed by it.
        ++curve;
    }
    sort_ascending_runs(readings);
    // Each sample by its first reading.
    std::vector<double> times;
    std::vector<std::optional<double>> seen_at(curve);
    std::vector<std::uint32_t> in_sample;  // the curves seen in the sample so far
    double end = 0;                        // its last reading
    for (const auto& [t, c] : readings) {
        // At a sample start, only the curves seen in the previous sample are reset, not all of
        // seen_at.
        if (times.empty() || starts_sample(t, end, seen_at[c])) {
            for (std::uint32_t seen : in_sample) {
                seen_at[seen].reset();
            }
            in_sample.clear();
            // A start time equal to the previous one is not added a second time.
            if (times.empty() || times.back() != t) {
                times.push_back(t);
            }
        }
        if (!seen_at[c]) {
            in_sample.push_back(c);
        }
        seen_at[c] = t;
        end = t;
    }
    return times;
}

// The nearest reading time is returned, and a tie goes to the earlier one. Example: times 10 and
// 20 with ts 15 gives 10. Times before the first or after the last snap to the ends.
std::optional<double> snap_to_reading(const std::vector<double>& times, double ts) {
    if (times.empty()) {
        return std::nullopt;
    }
    const auto after = std::lower_bound(times.begin(), times.end(), ts);
    if (after == times.begin()) {
        return times.front();
    }
    if (after == times.end()) {
        return times.back();
    }
    const double before = *(after - 1);
    return ts - before <= *after - ts ? before : *after;
}

std::optional<double> step_reading(const std::vector<double>& times, double ts, int steps) {
    const std::optional<double> here = snap_to_reading(times, ts);
    if (!here) {
        return std::nullopt;
    }
    // lower_bound finds the first index holding the snapped time, and the step is counted from
    // there.
    const long at = long(std::lower_bound(times.begin(), times.end(), *here) - times.begin());
    // The step is clamped, so it never moves past the first or last reading time.
    const long to = std::clamp(at + steps, 0L, long(times.size()) - 1);
    return times[std::size_t(to)];
}

QString cursor_time_text(double ts_ms) {
    return local_time_with_offset(ts_ms, "%Y-%m-%d %H:%M:%S");
}

QString duration_text(double ms) {
    // The magnitude is rounded to whole seconds, and the hours have no upper limit. Example: -1500
    // ms rounds to 2 and shows as "−0:00:02".
    const auto total = static_cast<long long>(std::llround(std::fabs(ms) / 1000));
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(total / 3600)
                             .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(total % 60, 2, 10, QLatin1Char('0'));
    // The minus sign is left off when the value rounds to zero seconds, so -400 ms shows as
    // "0:00:00".
    return ms < 0 && total > 0 ? QStringLiteral("\u2212") + text : text;
}

MeasurementTable measurement_table(const Measurements& m) {
    MeasurementTable table;
    table.span = QStringLiteral("A %1 \u00b7 B %2 \u00b7 \u0394t %3")
                     .arg(cursor_time_text(m.times.a_ts), cursor_time_text(m.times.b_ts),
                          duration_text(m.dt_ms()));
    table.columns = QStringList{QStringLiteral("Curve"),
                                QStringLiteral("At A (\u00b0F)"),
                                QStringLiteral("At B (\u00b0F)"),
                                QStringLiteral("B \u2212 A (\u00b0F)"),
                                QStringLiteral("Rate (\u00b0F/h)"),
                                QStringLiteral("Lowest (\u00b0F)"),
                                QStringLiteral("Lowest at"),
                                QStringLiteral("Highest (\u00b0F)"),
                                QStringLiteral("Highest at"),
                                QStringLiteral("Mean (\u00b0F)"),
                                QStringLiteral("Above %1 \u00b0F").arg(m.threshold_f, 0, 'f', 0),
                                QStringLiteral("Skipped")};
    // Within one day the times of the extremes need no date.
    const bool one_day = get_localdt_from_ts(m.times.a_ts).start_of_day() ==
                         get_localdt_from_ts(m.times.b_ts).start_of_day();
    const char* at_format = one_day ? "%H:%M:%S" : "%d-%b %H:%M:%S";
    auto at_text = [at_format](const std::optional<TimedValue>& v) {
        return v ? wall_clock_text(v->ts, at_format) : NONE;
    };
    for (const CurveMeasurement& c : m.curves) {
        QStringList row{c.label, number_text(c.at_a), number_text(c.at_b), number_text(c.delta()),
                        number_text(c.rate_per_h(m.times))};
        // With no readings, the lowest and highest values are never dereferenced. The text goes in
        // the Lowest column and the other five cells show the dash, so the row still has twelve
        // cells, one for each column.
        if (c.readings == 0) {
            row << QStringLiteral("no readings in the span") << NONE << NONE << NONE << NONE
                << NONE;
        } else {
            // lowest and highest are set whenever readings is above zero, because each finite
            // reading updates them.
            row << number_text(c.lowest->value) << at_text(c.lowest)
                << number_text(c.highest->value) << at_text(c.highest) << number_text(c.mean)
                << duration_text(c.above_ms);
        }
        row << QString::number(c.skipped);
        table.rows.push_back(row);
    }
    return table;
}

namespace {

// The rows with their labels made inert.
std::vector<QStringList> inert_rows(const MeasurementTable& table) {
    // Only the first cell, the label, goes through inert_label; the headings are left as they are.
    std::vector<QStringList> rows = table.rows;
    for (QStringList& row : rows) {
        if (!row.isEmpty()) {
            row.front() = inert_label(row.front());
        }
    }
    return rows;
}

}  // namespace

QString measurement_tsv(const MeasurementTable& table) {
    // Tabs and line breaks become spaces, so each row stays on one line of tab-separated cells.
    auto clean = [](QString cell) {
        return cell.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
    };
    QStringList lines;
    QStringList heading;
    for (const QString& c : table.columns) {
        heading << clean(c);
    }
    lines << heading.join(QLatin1Char('\t'));
    for (const QStringList& row : inert_rows(table)) {
        QStringList cells;
        for (const QString& c : row) {
            cells << clean(c);
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray measurement_csv(const MeasurementTable& table) {
    // A field is quoted only when it contains a comma, a quote, CR or LF; quotes inside it are
    // doubled.
    auto field = [](const QString& text) {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
            !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
            return text;
        }
        QString quoted = text;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    auto line = [&field](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells) {
            out << field(c);
        }
        // Each line ends in CRLF.
        return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    // The first line is the span as a single field, and the column headings follow it.
    QString text = line({table.span}) + line(table.columns);
    for (const QStringList& row : inert_rows(table)) {
        text += line(row);
    }
    // The CSV text is returned encoded as UTF-8.
    return text.toUtf8();
}

}  // namespace qx
