/*
 * Converts a heat-treatment check's record to and from the JSON member of a stored chart entry,
 * and formats its curve names and verdict for display. ht_record_json writes the procedure texts,
 * columns, rows, verdict and curve names, and adds procedure_values and range only when they are
 * set. read_ht_record reverses this: it accepts exactly the five members plus whichever of the two
 * optional ones are present, and it rejects any other shape through bad, with a path built from
 * `where`. Size limits bound what a damaged record may hold before its table is laid out.
 */
#include "report/ht_check_record.h"

#include <QRegularExpression>
#include <cmath>
#include <iterator>

#include "report/snapshot_json.h"

namespace qx {

using namespace snapshot_json;

namespace {

// Reads the optional numeric procedure. The object must hold as many members as
// HT_PROCEDURE_MEMBERS has names, and each name is looked up in turn, so a record with an extra or
// a missing value is rejected rather than partly applied.
HtProcedure read_procedure_values(const json& v, const std::string& where) {
    const std::string at = where + ".procedure_values";
    if (!v.is_object() || v.size() != std::size(HT_PROCEDURE_MEMBERS)) {
        bad(at + " is not a procedure");
    }
    HtProcedure procedure;
    for (const HtProcedureMember& m : HT_PROCEDURE_MEMBERS) {
        const json& value = member(v, m.name, at);
        // A value that is not finite is refused, as load_ht_procedure also refuses it, so an
        // infinite or NaN limit never reaches the check.
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            bad(at + "." + m.name + " is not a number");
        }
        // Assigned through the pointer to member paired with the name, so this table drives the
        // reader, the writer and the settings alike.
        procedure.*m.member = value.get<double>();
    }
    return procedure;
}

// Beyond what the check ever records (six columns, a row per criterion, a curve per
// channel): a damaged report's table would take minutes to lay out on its page.
constexpr std::size_t MAX_COLUMNS = 16;
constexpr std::size_t MAX_ROWS = 100;
constexpr std::size_t MAX_CURVES = 64;
constexpr std::size_t MAX_PROCEDURE_ENTRIES = 16;  // the check writes nine

}  // namespace

// When the label is empty or equals the channel, only the channel shows. For example, label "Ch
// 3", sid "Ch 3" and kind "slave" give "Ch 3 – slave", and an empty label with sid "Ch 5" gives
// "Ch 5 – slave".
QString ht_curve_text(const QString& label, const QString& sid, const QString& kind) {
    const QString curve =
        label == sid || label.isEmpty() ? sid : QStringLiteral("%1 (%2)").arg(label, sid);
    return QStringLiteral("%1 \u2013 %2").arg(curve, kind);
}

QString ht_curve_line(const QString& stored) {
    // The label is everything before the last parenthesised pair. The channel may hold no
    // parentheses or commas, and the kind is one of three words. For example, "Zone B (Ch 4,
    // slave)" yields label "Zone B", sid "Ch 4" and kind "slave", which gives "Zone B (Ch 4) –
    // slave". The pattern is static, so it is compiled once.
    static const QRegularExpression kept(
        QStringLiteral("^(.*) \\(([^(),]*), (master|slave|thermocouple)\\)$"));
    const QRegularExpressionMatch m = kept.match(stored);
    return m.hasMatch() ? ht_curve_text(m.captured(1), m.captured(2), m.captured(3)) : stored;
}

// Only the exact text "PASS" gets the passing sentence. Any other verdict is kept as stored, e.g.
// "FAIL – see the rows marked FAIL".
QString ht_verdict_sentence(const QString& verdict) {
    return verdict == QLatin1String("PASS")
               ? QStringLiteral("PASS \u2013 the record meets the procedure")
               : QStringLiteral("%1 \u2013 see the rows marked FAIL").arg(verdict);
}

// The procedure texts are written in the OrderedMap's order. The optional members are left out
// rather than written as null, and read_ht_record's member count relies on that.
json ht_record_json(const HtRecord& record) {
    json procedure = json::object();
    for (const auto& [name, value] : record.procedure) {
        procedure[name.toStdString()] = value.toStdString();
    }
    json rows = json::array();
    for (const QStringList& row : record.rows) {
        rows.push_back(text_list(row));
    }
    json out = json::object();
    out["procedure"] = procedure;
    out["columns"] = text_list(record.columns);
    out["rows"] = rows;
    out["verdict"] = record.verdict.toStdString();
    out["curves"] = text_list(record.curves);
    if (record.procedure_values) {
        json values = json::object();
        for (const HtProcedureMember& m : HT_PROCEDURE_MEMBERS) {
            values[m.name] = *record.procedure_values.*m.member;
        }
        out["procedure_values"] = values;
    }
    if (record.range) {
        out["range"] = record.range->toStdString();
    }
    return out;
}

HtRecord read_ht_record(const json& v, const std::string& where) {
    // Each optional member counts as 0 or 1 in the expected size, so a record with both holds
    // seven members and one with neither holds five.
    const bool has_values = v.is_object() && v.contains("procedure_values");
    const bool has_range = v.is_object() && v.contains("range");
    if (!v.is_object() || v.size() != 5u + has_values + has_range) {
        bad(where + " is not a heat-treatment record");
    }
    HtRecord record;
    const json& procedure = member(v, "procedure", where);
    if (!procedure.is_object()) {
        bad(where + ".procedure is not an object");
    }
    // Checked before any text is converted, so an oversized map is refused at once.
    if (procedure.size() > MAX_PROCEDURE_ENTRIES) {
        bad(where + ".procedure has more than " + std::to_string(MAX_PROCEDURE_ENTRIES) +
            " entries");
    }
    record.procedure = read_text_map(procedure, where + ".procedure", NAME_LIMIT);
    // The columns, rows and curves lists are checked against their limits before any row is read,
    // so a damaged list is refused before its cells are converted.
    check_entries(member(v, "columns", where), MAX_COLUMNS, where + ".columns");
    record.columns = read_text_list(member(v, "columns", where), where + ".columns");
    const json& rows = member(v, "rows", where);
    if (!rows.is_array()) {
        bad(where + ".rows is not a list");
    }
    check_entries(rows, MAX_ROWS, where + ".rows");
    check_entries(member(v, "curves", where), MAX_CURVES, where + ".curves");
    for (const json& row : rows) {
        record.rows.push_back(read_text_list(row, where + ".rows"));
        // Every row must have exactly as many cells as the heading, as the table's layout expects.
        if (record.rows.back().size() != record.columns.size()) {
            bad(where + ".rows holds a row that does not fit the columns");
        }
    }
    record.verdict = read_text(member(v, "verdict", where), where + ".verdict");
    record.curves = read_text_list(member(v, "curves", where), where + ".curves");
    if (has_values) {
        record.procedure_values = read_procedure_values(v["procedure_values"], where);
    }
    if (has_range) {
        record.range = read_text(v["range"], where + ".range", NAME_LIMIT);
    }
    return record;
}

}  // namespace qx
