#include "store/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qx {

QString format_debug_line(std::int64_t epoch_us, const QString& message) {
    std::int64_t secs = epoch_us / 1000000;
    std::int64_t micros = epoch_us % 1000000;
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
    std::fflush(stdout);
}

}  // namespace qx
