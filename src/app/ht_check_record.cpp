/*
 * Turns a heat-treatment record into an ordered JSON object and reads one back, checking its shape
 * as it goes. The writer puts out five members: the procedure as an object of texts, the column
 * names, the rows as lists of texts, the verdict and the curve names. The reader wants exactly
 * those five members and throws SnapshotError on the first bad part, naming its path as built from
 * `where`.
 */
#include "app/ht_check_record.h"

#include "app/report_snapshot.h"

namespace qx {

namespace {

using json = nlohmann::ordered_json;

json texts(const QStringList& items) {
    json out = json::array();
    for (const QString& item : items) {
        out.push_back(item.toStdString());
    }
    return out;
}

// Never returns, so its callers need nothing after a failed check.
[[noreturn]] void bad(const std::string& what) {
    throw SnapshotError(what);
}

QString read_text(const json& v, const std::string& where) {
    if (!v.is_string()) {
        bad(where + " is not a text");
    }
    return QString::fromStdString(v.get<std::string>());
}

QStringList read_texts(const json& v, const std::string& where) {
    if (!v.is_array()) {
        bad(where + " is not a list");
    }
    QStringList out;
    for (const json& item : v) {
        out << read_text(item, where);
    }
    return out;
}

// The reference points into `v`, so `v` must outlive it.
const json& member(const json& v, const char* name, const std::string& where) {
    const auto it = v.find(name);
    if (it == v.end()) {
        bad(where + " lacks \"" + name + "\"");
    }
    return *it;
}

}  // namespace

json ht_record_json(const HtRecord& record) {
    json procedure = json::object();
    for (const auto& [name, value] : record.procedure) {
        procedure[name.toStdString()] = value.toStdString();
    }
    json rows = json::array();
    for (const QStringList& row : record.rows) {
        rows.push_back(texts(row));
    }
    json out = json::object();
    out["procedure"] = procedure;
    out["columns"] = texts(record.columns);
    out["rows"] = rows;
    out["verdict"] = record.verdict.toStdString();
    out["curves"] = texts(record.curves);
    return out;
}

HtRecord read_ht_record(const json& v, const std::string& where) {
    // A size of five plus the five lookups by name means no other member may appear: an added
    // "note" fails even with all five present.
    if (!v.is_object() || v.size() != 5) {
        bad(where + " is not a heat-treatment record");
    }
    HtRecord record;
    const json& procedure = member(v, "procedure", where);
    if (!procedure.is_object()) {
        bad(where + ".procedure is not an object");
    }
    for (const auto& [name, value] : procedure.items()) {
        record.procedure.set(QString::fromStdString(name),
                             read_text(value, where + ".procedure." + name));
    }
    record.columns = read_texts(member(v, "columns", where), where + ".columns");
    const json& rows = member(v, "rows", where);
    if (!rows.is_array()) {
        bad(where + ".rows is not a list");
    }
    for (const json& row : rows) {
        record.rows.push_back(read_texts(row, where + ".rows"));
        // Rows are checked against the columns already read, so the columns must be read first:
        // with three columns, a row of two cells fails.
        if (record.rows.back().size() != record.columns.size()) {
            bad(where + ".rows holds a row that does not fit the columns");
        }
    }
    record.verdict = read_text(member(v, "verdict", where), where + ".verdict");
    record.curves = read_texts(member(v, "curves", where), where + ".curves");
    return record;
}

}  // namespace qx
