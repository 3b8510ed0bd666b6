/*
 * Converts the variant Value that DB rows carry into numbers and text, and implements Record, an
 * ordered list of named columns. Conversions differ in strictness: to_double and to_int fall back
 * to 0, while finite_number reports failure as none. Record keeps columns in first-set order and
 * looks them up by linear search.
 */
#include "store/value.h"

#include <QLocale>
#include <cmath>
#include <cstring>

namespace qx {

double to_double(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    if (auto d = std::get_if<double>(&v)) {
        return *d;
    }
    if (auto s = std::get_if<QString>(&v)) {
        // Text that does not parse gives 0.0, as do null and blob values below.
        return s->toDouble();
    }
    return 0.0;
}

std::optional<double> finite_number(const Value& v) {
    double d = 0;
    if (auto i = std::get_if<std::int64_t>(&v)) {
        d = static_cast<double>(*i);
    } else if (auto r = std::get_if<double>(&v)) {
        d = *r;
    } else if (auto s = std::get_if<QString>(&v)) {
        bool ok = false;
        // Surrounding spaces are allowed, so " 12.5 " gives 12.5, while "abc" gives none. NaN and
        // infinite results are turned away below.
        d = s->trimmed().toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::int64_t to_int(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) {
        return *i;
    }
    if (auto d = std::get_if<double>(&v)) {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Text such as "2.5" fails
        // toLongLong and gives 0.
        return static_cast<std::int64_t>(*d);
    }
    if (auto s = std::get_if<QString>(&v)) {
        return s->toLongLong();
    }
    return 0;
}

QString text_from_utf8(const char* data, int size) {
    static const char BOM[] = {'\xEF', '\xBB', '\xBF'};
    QString marks;
    // Each leading byte order mark is counted and put back as U+FEFF. For example, two marks
    // followed by "A" give two U+FEFF characters, then "A".
    while (size >= 3 && std::memcmp(data, BOM, 3) == 0) {
        marks += QChar(0xFEFF);
        data += 3;
        size -= 3;
    }
    return marks + QString::fromUtf8(data, size);
}

QString to_text(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) {
        return QString::number(*i);
    }
    if (auto d = std::get_if<double>(&v)) {
        // Shortest form that reads back as the same double: 0.1 gives "0.1", not a 17-digit
        // expansion.
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    }
    if (auto s = std::get_if<QString>(&v)) {
        return *s;
    }
    if (auto b = std::get_if<QByteArray>(&v)) {
        return text_from_utf8(b->constData(), b->size());
    }
    return QString();
}

void Record::set(const QString& name, Value value) {
    for (auto& column : columns_) {
        if (column.first == name) {
            // Replaces in place, so a column keeps its first position; a new name is appended at
            // the end.
            column.second = std::move(value);
            return;
        }
    }
    columns_.emplace_back(name, std::move(value));
}

bool Record::has(const QString& name) const {
    for (const auto& column : columns_) {
        if (column.first == name) {
            return true;
        }
    }
    return false;
}

const Value& Record::operator[](const QString& name) const {
    // A missing column yields a reference to this static null Value, valid for the whole program,
    // instead of throwing.
    static const Value null_value;
    for (const auto& column : columns_) {
        if (column.first == name) {
            return column.second;
        }
    }
    return null_value;
}

}  // namespace qx
