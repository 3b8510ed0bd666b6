/*
 * Turns a CursorRecord into a JSON object of six members and reads one back. cursor_record_json
 * writes the two cursor times, the threshold, the span, the columns and the rows.
 * read_cursor_record checks the shape as it reads and calls bad with the path `where` at the first
 * fault. It requires finite numbers, bounded column and row lists, and one cell per column in each
 * row.
 */
#include "report/cursor_record.h"

#include <cmath>

#include "report/snapshot_json.h"

namespace qx {

using namespace snapshot_json;

json cursor_record_json(const CursorRecord& record) {
    json rows = json::array();
    for (const QStringList& row : record.table.rows) {
        rows.push_back(text_list(row));
    }
    json out = json::object();
    out["a_ts"] = record.times.a_ts;
    out["b_ts"] = record.times.b_ts;
    out["threshold_f"] = record.threshold_f;
    out["span"] = text(record.table.span);
    out["columns"] = text_list(record.table.columns);
    out["rows"] = rows;
    return out;
}

namespace {

// Refuses non-numbers, NaN and infinities alike.
double read_finite(const json& v, const std::string& where) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        bad(where + " is not a number");
    }
    return v.get<double>();
}

// Beyond what a measurement ever records (twelve columns, a row per curve): a damaged
// report's table would take minutes to lay out on its page.
constexpr std::size_t MAX_COLUMNS = 16;
constexpr std::size_t MAX_ROWS = 64;

}  // namespace

CursorRecord read_cursor_record(const json& v, const std::string& where) {
    // An object with any other member count is refused before any member is read.
    if (!v.is_object() || v.size() != 6) {
        bad(where + " is not a record of cursors");
    }
    CursorRecord record;
    record.times.a_ts = read_finite(member(v, "a_ts", where), where + ".a_ts");
    record.times.b_ts = read_finite(member(v, "b_ts", where), where + ".b_ts");
    record.threshold_f = read_finite(member(v, "threshold_f", where), where + ".threshold_f");
    record.table.span = read_text(member(v, "span", where), where + ".span");
    // The count is checked before the list is read, so an oversized list is refused without
    // building it.
    check_entries(member(v, "columns", where), MAX_COLUMNS, where + ".columns");
    record.table.columns = read_text_list(member(v, "columns", where), where + ".columns");
    const json& rows = member(v, "rows", where);
    if (!rows.is_array()) {
        bad(where + ".rows is not a list");
    }
    check_entries(rows, MAX_ROWS, where + ".rows");
    for (const json& row : rows) {
        record.table.rows.push_back(read_text_list(row, where + ".rows"));
        // Each row needs one cell per column: with 3 columns, a row of 2 cells fails.
        if (record.table.rows.back().size() != record.table.columns.size()) {
            bad(where + ".rows holds a row that does not fit the columns");
        }
    }
    return record;
}

}  // namespace qx
