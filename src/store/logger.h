#pragma once

#include <QString>
#include <cstdint>

namespace qx {

// The debug log is always on; there is no switch to turn it off.
constexpr bool DEBUG = true;

// Writes "YYYY-MM-DD HH:MM:SS.ffffff DEBUG:  message" to standard output.
void debug(const QString& message);

// A value as the log shows it: whole up to 200 characters, else its first 200 and
// "… (N characters)", so that a huge setting or name cannot flood the log.
QString log_excerpt(const QString& value);

// The line debug() writes for a message at an instant (microseconds since the epoch,
// shown in local time); the fraction is left out when the microseconds are zero.
QString format_debug_line(std::int64_t epoch_us, const QString& message);

}  // namespace qx
