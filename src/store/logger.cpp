/*
 * Writes timestamped debug lines to standard output and shortens long values shown in the log.
 * format_debug_line renders a microsecond instant in local time, with debug supplying the current
 * time. log_excerpt counts characters by code point, so a surrogate pair is never cut.
 */
#include "store/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qx {

namespace {
constexpr int LOG_EXCERPT_CHARS = 200;
}  // namespace

QString log_excerpt(const QString& value) {
    // A string of at most 200 UTF-16 units cannot hold more than 200 characters.
    if (value.size() <= LOG_EXCERPT_CHARS) {
        return value;
    }
    // Counted in characters, never splitting one outside the BMP.
    int chars = 0, cut = 0;
    for (int i = 0; i < value.size(); ++i) {
        // The low half of a surrogate pair is not counted as a character of its own.
        if (value.at(i).isLowSurrogate() && i > 0 && value.at(i - 1).isHighSurrogate()) {
            continue;
        }
        if (chars == LOG_EXCERPT_CHARS) {
            // cut becomes the unit where the 201st character starts, so left(cut) keeps exactly
            // 200 characters.
            cut = i;
        }
        ++chars;
    }
    // A string longer than 200 units may still have 200 characters or fewer when it holds
    // surrogate pairs.
    if (chars <= LOG_EXCERPT_CHARS) {
        return value;
    }
    return value.left(cut) + QStringLiteral("\u2026 (%1 characters)").arg(chars);
}

QString format_debug_line(std::int64_t epoch_us, const QString& message) {
    std::int64_t secs = epoch_us / 1000000;
    std::int64_t micros = epoch_us % 1000000;
    // Division truncates toward zero, so -1 µs gives secs 0 and micros -1; this turns that into
    // secs -1 and micros 999,999.
    if (micros < 0) {
        micros += 1000000;
        secs -= 1;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    QString line = QString::fromLatin1(stamp);
    if (micros != 0) {
        // The fraction is zero-padded to six digits: 5000 µs prints ".005000".
        line += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    }
    return line + QStringLiteral(" DEBUG:  ") + message;
}

void debug(const QString& message) {
    if (!DEBUG) {
        return;
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto epoch_us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    QByteArray line = format_debug_line(epoch_us, message).toUtf8();
    line += '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    // Flushing makes each line appear at once.
    std::fflush(stdout);
}

}  // namespace qx
