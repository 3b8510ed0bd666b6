#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "report/ht_check.h"
#include "store/ordered_map.h"

namespace qx {

// A heat-treatment check as a chart of the report carries it: texts only, as shown when
// the chart was added, so that the report reads the same wherever it is opened.
struct HtRecord {
    OrderedMap<QString, QString> procedure;  // what was asked, name to value
    QStringList columns;                     // the result table's heading
    std::vector<QStringList> rows;           // one per criterion, as many cells as columns
    QString verdict;                         // "PASS" or "FAIL"
    QStringList curves;                      // the names of the curves checked
    // The procedure's values, so that restoring the chart brings the check back exactly;
    // none in a record kept before they were stored.
    std::optional<HtProcedure> procedure_values;
    // The chart's time range as shown when it was added, with its offsets from UTC, as the
    // rows' times are; none in a record kept before it was stored (the range is then shown
    // in the local time of the report's making).
    std::optional<QString> range;
    bool operator==(const HtRecord& o) const {
        return procedure == o.procedure && columns == o.columns && rows == o.rows &&
               verdict == o.verdict && curves == o.curves &&
               procedure_values == o.procedure_values && range == o.range;
    }
};

// A curve checked as the record lists it: "Ch 3 – slave", or "Zone B (Ch 4) – slave"
// when its label is not its channel.
QString ht_curve_text(const QString& label, const QString& sid, const QString& kind);
// A curve of a stored record in that form; records kept as "label (channel, kind)" read the
// same, other texts stay as they are.
QString ht_curve_line(const QString& stored);
// The record's verdict as a sentence: "PASS – the record meets the procedure".
QString ht_verdict_sentence(const QString& verdict);

// The record as the member "ht_check" of a stored chart entry.
nlohmann::ordered_json ht_record_json(const HtRecord& record);
// Reads the member back; anything not of this shape throws SnapshotError naming `where`.
HtRecord read_ht_record(const nlohmann::ordered_json& v, const std::string& where);

}  // namespace qx
