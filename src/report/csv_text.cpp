#include "report/csv_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "store/regular_file.h"

namespace qx {

namespace {

// RFC 4180: quoted only when needed, inner quotes doubled.
QString field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One minute of real time: two readings share a record when they fall into the same
// minute of the same instant, so the two runs of the repeated autumn hour stay apart.
std::int64_t minute_of(double ts_ms) {
    return static_cast<std::int64_t>(std::floor(ts_ms / 60000.0));
}

struct CsvRecord {
    QString key;                 // the chart's wall-clock minute
    std::vector<QString> cells;  // one per curve
};

}  // namespace

QString inert_label(const QString& label) {
    static const QString formula_starts = QStringLiteral("=+-@\t\r");
    return !label.isEmpty() && formula_starts.contains(label.front()) ? QLatin1Char('\'') + label
                                                                      : label;
}

QString csv_number(double value, bool integral) {
    if (std::isnan(value)) {
        return QString();  // a damaged reading is no reading
    }
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    // The largest integers come as a double just beyond the 64-bit range, where the whole
    // number form would overflow: they take the decimal form.
    if (integral && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        return QString::number(static_cast<qint64>(value));
    }
    // Plain decimals: a spreadsheet reads "1e+06" as text in some locales.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf"))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QByteArray make_csv(const CurveMap& curves, const std::function<void(double)>& progress) {
    // Reading the curves is counted as the first half of the work, writing the second.
    std::size_t readings = 0;
    for (const auto& [sid, curve] : curves) {
        readings += curve.vals.size();
    }
    std::size_t seen = 0;
    auto tell = [&](double share) {
        if (progress) {
            progress(share);
        }
    };
    QStringList header{QStringLiteral("time")};
    for (const auto& [sid, curve] : curves) {
        header << field(inert_label(curve.label));
    }
    std::vector<CsvRecord> records;
    std::map<std::int64_t, std::size_t> by_minute;
    std::size_t column = 0;
    for (const auto& [sid, curve] : curves) {
        for (std::size_t i = 0; i < curve.vals.size(); ++i) {
            if (++seen % 65536 == 0) {
                tell(0.5 * double(seen) / double(readings));
            }
            const std::int64_t minute = minute_of(curve.dts_ORIG[i]);
            auto found = by_minute.find(minute);
            if (found == by_minute.end()) {
                found = by_minute.emplace(minute, records.size()).first;
                records.push_back(CsvRecord{curve.dts[i].format("%Y-%m-%d %H:%M"),
                                            std::vector<QString>(curves.size())});
            }
            // A damaged reading is no reading: it never blanks one taken before it.
            if (std::isnan(curve.vals[i])) {
                continue;
            }
            const bool integral = i < curve.integral.size() && curve.integral[i];
            records[found->second].cells[column] = csv_number(curve.vals[i], integral);
        }
        ++column;
    }
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (std::size_t r = 0; r < records.size(); ++r) {
        if ((r + 1) % 8192 == 0) {
            tell(0.5 + 0.5 * double(r) / double(records.size()));
        }
        const CsvRecord& record = records[r];
        text += field(record.key);
        for (const QString& cell : record.cells) {
            text += QLatin1Char(',') + cell;
        }
        text += QStringLiteral("\r\n");
    }
    tell(1.0);
    return text.toUtf8();
}

bool is_database_file(const QString& path) {
    QFile existing(path);
    return QFileInfo(path).isFile() && existing.open(QIODevice::ReadOnly) &&
           existing.read(16) == QByteArray("SQLite format 3", 16);
}

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    // The save dialog opens beside the program's database and the controller files: a
    // name typed over one of them would destroy its data.
    if (is_database_file(path)) {
        throw std::runtime_error(
            QStringLiteral("%1 is a database, which is not replaced: choose another name.")
                .arg(path)
                .toStdString());
    }
    if (const std::optional<QString> failure = write_whole_file(path, bytes)) {
        throw std::runtime_error(
            QStringLiteral("%1 cannot be written: %2").arg(path, *failure).toStdString());
    }
}

}  // namespace qx
