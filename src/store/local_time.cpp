#include "store/local_time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace qx {

int LOCAL_TZ = 0;
QString LOCAL_TZ2;

namespace {

constexpr std::int64_t US_PER_S = ChartTime::US_PER_SECOND;

std::int64_t ts_to_us(double ts_ms) {
    if (!std::isfinite(ts_ms) || std::abs(ts_ms) > MAX_CONVERTIBLE_TS) {
        throw std::out_of_range(
            QStringLiteral("time %1 ms is out of range").arg(ts_ms).toStdString());
    }
    return std::llround(ts_ms * 1000.0);
}

}  // namespace

bool valid_reading_time(double ts_ms) {
    return std::isfinite(ts_ms) && ts_ms >= MIN_READING_TS && ts_ms < MAX_READING_TS;
}

int utc_offset_at(std::int64_t epoch_seconds) {
    std::time_t t = static_cast<std::time_t>(epoch_seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff);
}

namespace {

// Bumped whenever the time zone is read again, so that no thread keeps an old offset.
std::atomic<int> zone_generation{0};

// The offset at `epoch_seconds`, asking the C library once per hour of readings: a long
// chart converts millions of times, and zones change their offset at most once an hour.
int cached_utc_offset_at(std::int64_t epoch_seconds) {
    struct Hour {
        int generation = -1;
        std::int64_t hour = 0;
        int offset = 0;
        bool uniform = false;
    };
    thread_local Hour known;
    const std::int64_t hour = ChartTime::floor_div(epoch_seconds, 3600);
    const int generation = zone_generation.load(std::memory_order_relaxed);
    if (known.generation != generation || known.hour != hour) {
        known.generation = generation;
        known.hour = hour;
        known.offset = utc_offset_at(hour * 3600);
        known.uniform = utc_offset_at(hour * 3600 + 3599) == known.offset;
    }
    return known.uniform ? known.offset : utc_offset_at(epoch_seconds);
}

}  // namespace

void init_local_time_at(double now_ts_ms) {
    tzset();
    zone_generation.fetch_add(1, std::memory_order_relaxed);
    const char* tz = std::getenv("TZ");
    LOCAL_TZ2 = tz && *tz ? QString::fromLocal8Bit(tz) : QStringLiteral("localtime");
    LOCAL_TZ = utc_offset_at(ChartTime::floor_div(ts_to_us(now_ts_ms), US_PER_S));
}

void init_local_time() {
    using namespace std::chrono;
    auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    init_local_time_at(static_cast<double>(now));
}

int local_time_generation() {
    return zone_generation.load(std::memory_order_relaxed);
}

ChartTime get_localdt_from_ts(double ts_ms) {
    const std::int64_t us = ts_to_us(ts_ms);
    const int offset = cached_utc_offset_at(ChartTime::floor_div(us, US_PER_S));
    return ChartTime{us + offset * US_PER_S};
}

double get_ts_from_localdt(ChartTime wall) {
    // Offsets a day either side of the wall-clock time, read as if it were UTC, are the
    // ones before and after any change near it (zones never change twice in two days).
    if (std::abs(double(wall.us)) > MAX_CONVERTIBLE_TS * 1000.0) {
        throw std::out_of_range("date and time out of range");
    }
    const std::int64_t wall_s = ChartTime::floor_div(wall.us, US_PER_S);
    const int before = utc_offset_at(wall_s - 86400);
    const int after = utc_offset_at(wall_s + 86400);
    auto fits = [&](int offset) {
        const std::int64_t instant_us = wall.us - offset * US_PER_S;
        return utc_offset_at(ChartTime::floor_div(instant_us, US_PER_S)) == offset;
    };
    int offset = before;
    if (!fits(before) && fits(after)) {
        offset = after;
    }
    return static_cast<double>(wall.us - offset * US_PER_S) / 1000.0;
}

double get_ts_from_localdt(const QDateTime& dt) {
    return get_ts_from_localdt(ChartTime::from_wall_clock(dt));
}

QString local_time_with_offset(double ts_ms, const char* format) {
    return get_localdt_from_ts(ts_ms).format(format) + QLatin1Char(' ') +
           format_utc_offset(utc_offset_at(static_cast<std::int64_t>(std::floor(ts_ms / 1000))));
}

QString wall_clock_text(double ts_ms, const char* format) {
    const auto s = static_cast<std::int64_t>(std::floor(ts_ms / 1000));
    const int offset = utc_offset_at(s);
    const bool shown_twice = utc_offset_at(s - 3600) > offset || utc_offset_at(s + 3600) < offset;
    return shown_twice ? local_time_with_offset(ts_ms, format)
                       : get_localdt_from_ts(ts_ms).format(format);
}

QString format_utc_offset(int seconds) {
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(seconds) / 60;
    QString text = QStringLiteral("%1%2:%3")
                       .arg(sign)
                       .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                       .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // Zones of old kept offsets of seconds too (Monrovia's -00:44:30 until 1972).
    if (std::abs(seconds) % 60 != 0) {
        text += QStringLiteral(":%1").arg(std::abs(seconds) % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

}  // namespace qx
