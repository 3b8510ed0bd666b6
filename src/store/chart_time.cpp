/*
 * Formats a chart time by walking a strftime-style pattern one character at a time, taking every
 * field from its UTC-marked QDateTime so that no zone rule shifts the wall clock. For example, "%d
 * %b %Y" on 5 March 2024 gives "05 Mar 2024".
 */
#include "store/chart_time.h"

namespace qx {

namespace {
// English abbreviations indexed by month minus one, so %b never follows the system locale.
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
}  // namespace

QString ChartTime::format(const char* pattern) const {
    const QDateTime dt = to_qdatetime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    for (const char* p = pattern; *p; ++p) {
        // A '%' at the very end has no field letter after it and is copied as itself.
        if (*p != '%' || !p[1]) {
            out += QLatin1Char(*p);
            continue;
        }
        switch (*++p) {
            case 'Y':
                out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
                break;
            case 'm':
                out += two(d.month());
                break;
            case 'd':
                out += two(d.day());
                break;
            case 'H':
                out += two(t.hour());
                break;
            case 'M':
                out += two(t.minute());
                break;
            case 'S':
                out += two(t.second());
                break;
            case 'b':
                out += QLatin1String(MONTHS[d.month() - 1]);
                break;
            case '%':
                out += QLatin1Char('%');
                break;
            // An unknown field such as "%x" is copied unchanged, both characters.
            default:
                out += QLatin1Char('%');
                out += QLatin1Char(*p);
                break;
        }
    }
    return out;
}

}  // namespace qx
