#pragma once

#include <QDateTime>
#include <QString>

#include "store/chart_time.h"

namespace qx {

// The local UTC offset in seconds at start-up; report dates are marked with it.
extern int LOCAL_TZ;
// The local zone whose rules the conversions follow: the process's TZ setting
// ("localtime" when TZ is unset), read once by init_local_time.
extern QString LOCAL_TZ2;

// Takes LOCAL_TZ and LOCAL_TZ2 once from the process time zone. Called before Qt starts;
// later changes of the TZ variable are not followed.
void init_local_time();
// As init_local_time, as if the present moment were now_ts_ms (stored timestamp).
void init_local_time_at(double now_ts_ms);

// Changes whenever the zone is read again: local times worked out before may differ.
int local_time_generation();

// The local zone's UTC offset in seconds at an instant (seconds since the epoch).
int utc_offset_at(std::int64_t epoch_seconds);

// Readings are taken between these instants (1970-01-01 and 2200-01-01 UTC, in stored
// milliseconds); a reading timed outside them, or not timed by a finite number, comes from
// a damaged file and is skipped like any other bad row.
constexpr double MIN_READING_TS = 0.0;
constexpr double MAX_READING_TS = 7258118400000.0;
bool valid_reading_time(double ts_ms);

// The widest stored timestamps the conversions accept (about 30,000 years either side of
// 1970); anything beyond, or not finite, throws std::out_of_range instead of overflowing.
constexpr double MAX_CONVERTIBLE_TS = 1e15;

// Stored timestamp (milliseconds since the epoch, possibly with a fraction) to the
// local wall-clock time of that instant, to the microsecond. The offset is the one in
// force at that instant, so both seasons convert correctly whatever the present season.
ChartTime get_localdt_from_ts(double ts_ms);

// Wall-clock time to stored timestamp in milliseconds; fractions of a millisecond are
// kept. The exact inverse of get_localdt_from_ts for any timestamp of microsecond
// resolution.
//
// Wall-clock times that a change of daylight saving time makes ambiguous:
// - a time that occurs twice (the hour repeated in autumn) means its first occurrence,
//   the earlier instant, under the offset in force before the change;
// - a time that never occurs (the hour skipped in spring) takes the offset in force
//   before the change as well, so 02:30 on the spring day in Berlin is 01:30 UTC, which
//   get_localdt_from_ts shows as 03:30.
double get_ts_from_localdt(ChartTime wall);
// Only the wall-clock fields of dt count (a date-time edit's local date and time).
double get_ts_from_localdt(const QDateTime& dt);

// A stored timestamp as local wall-clock time in `format` (as ChartTime::format takes it)
// followed by the UTC offset in force then: "2024-10-27 02:30 +01:00".
QString local_time_with_offset(double ts_ms, const char* format);

// A stored timestamp as local wall-clock time in `format`, followed by the UTC offset only
// where the clock shows that time twice (the hour repeated as summer time ends).
QString wall_clock_text(double ts_ms, const char* format);

// An offset in seconds as "+HH:MM" or "-HH:MM" ("-HH:MM:SS" where it has seconds).
QString format_utc_offset(int seconds);

}  // namespace qx
