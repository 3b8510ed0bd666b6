#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/measurements.h"

namespace qx {

// The measuring cursors as a chart of the report carries them: where they stood and the
// threshold, to bring them back when the chart is restored, and the table as shown when
// the chart was added, so that the report reads the same wherever it is opened.
struct CursorRecord {
    CursorTimes times;
    double threshold_f = DEFAULT_THRESHOLD_F;
    MeasurementTable table;
    bool operator==(const CursorRecord& o) const {
        return times == o.times && threshold_f == o.threshold_f && table.span == o.table.span &&
               table.columns == o.table.columns && table.rows == o.table.rows;
    }
};

// The record as the member "cursors" of a stored chart entry.
nlohmann::ordered_json cursor_record_json(const CursorRecord& record);
// Reads the member back; anything not of this shape throws SnapshotError naming `where`.
CursorRecord read_cursor_record(const nlohmann::ordered_json& v, const std::string& where);

}  // namespace qx
