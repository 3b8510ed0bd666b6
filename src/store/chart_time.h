#pragma once

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdint>

namespace qx {

// A chart time: the local wall-clock time of an instant, carried as if it were UTC,
// to the microsecond. The chart shows these values as they are, with no zone rules.
struct ChartTime {
    std::int64_t us = 0;  // microseconds of wall-clock time since 1970-01-01 00:00

    static constexpr std::int64_t US_PER_SECOND = 1000000;
    static constexpr std::int64_t US_PER_DAY = 86400 * US_PER_SECOND;

    static ChartTime from_seconds(double seconds) {
        return ChartTime{static_cast<std::int64_t>(std::llround(seconds * US_PER_SECOND))};
    }
    // Chart day numbers: days and fraction of a day since 1970-01-01 00:00 chart time.
    static ChartTime from_day_number(double days) {
        return ChartTime{static_cast<std::int64_t>(std::llround(days * double(US_PER_DAY)))};
    }
    double day_number() const { return double(us) / double(US_PER_DAY); }
    double seconds() const { return double(us) / double(US_PER_SECOND); }

    // The wall-clock fields as a QDateTime marked UTC (milliseconds only), for display
    // and for date-time edits.
    QDateTime to_qdatetime() const {
        return QDateTime::fromMSecsSinceEpoch(floor_div(us, 1000), Qt::UTC);
    }
    // The wall-clock fields of a date-time (its zone marking ignored).
    static ChartTime from_wall_clock(const QDateTime& dt) {
        QDateTime wall(dt.date(), dt.time(), Qt::UTC);
        return ChartTime{wall.toMSecsSinceEpoch() * 1000};
    }

    // Midnight that begins this chart time's date.
    ChartTime start_of_day() const { return ChartTime{floor_div(us, US_PER_DAY) * US_PER_DAY}; }

    // Formats with strftime-style fields %Y %m %d %H %M %S %b (English month names).
    QString format(const char* pattern) const;

    ChartTime operator+(std::int64_t delta_us) const { return ChartTime{us + delta_us}; }
    std::int64_t operator-(const ChartTime& other) const { return us - other.us; }
    bool operator==(const ChartTime& o) const { return us == o.us; }
    bool operator!=(const ChartTime& o) const { return us != o.us; }
    bool operator<(const ChartTime& o) const { return us < o.us; }
    bool operator<=(const ChartTime& o) const { return us <= o.us; }
    bool operator>(const ChartTime& o) const { return us > o.us; }
    bool operator>=(const ChartTime& o) const { return us >= o.us; }

    static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
        std::int64_t q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
};

}  // namespace qx
