#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qx {

// One SQLite value, in the kind SQLite stored it: null, integer, real, text or blob.
// Integer and real stay apart because the CSV and JSON writers print them differently.
using Value = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

inline bool is_null(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// Numeric view of a value: integers and reals as they are, text parsed, anything else 0.
double to_double(const Value& v);
std::int64_t to_int(const Value& v);
// The value as a finite number: integers and reals, and text that is wholly a number;
// none for null, blobs, other text, infinities and NaN, which files from other programs
// may hold and which must never pass for a reading of 0.
std::optional<double> finite_number(const Value& v);
// UTF-8 bytes as text, every character kept: Qt's own conversion drops a leading byte
// order mark, which a user may have typed or pasted as the first character of a value.
QString text_from_utf8(const char* data, int size);
inline QString text_from_utf8(const std::string& bytes) {
    return text_from_utf8(bytes.data(), static_cast<int>(bytes.size()));
}
// Text view of a value: text as it is, numbers in their shortest form, null as "".
QString to_text(const Value& v);

// One row of a query: result-column names with their values, in the query's order.
// A later column of the same name replaces the value of the earlier one.
class Record {
public:
    void set(const QString& name, Value value);
    bool has(const QString& name) const;
    // The value of a column; a missing column reads as null.
    const Value& operator[](const QString& name) const;
    const std::vector<std::pair<QString, Value>>& columns() const { return columns_; }
    bool operator==(const Record& other) const { return columns_ == other.columns_; }

private:
    std::vector<std::pair<QString, Value>> columns_;
};

using Rows = std::vector<Record>;
using Values = std::vector<Value>;

}  // namespace qx
