#pragma once

#include <optional>

#include "report/ht_check.h"
#include "report/ht_check_record.h"

namespace qx {

// The heat-treatment check of the window (set up by setup_ht_check): a check box beside
// the chart toolbar opens a compact panel with the procedure and the result table.

// Reruns the check on the curves drawn and redraws its band and markers; with the check
// off it draws nothing. Called by refresh_chart after the curves are drawn.
void refresh_ht_check();
// Shows the result under the curves' names as the legend has them now; the chart's drawing
// is left as it is.
void relabel_ht_check();

// The procedure and the result while the check is on; none while it is off.
struct HtCheckNow {
    HtProcedure procedure;
    HtResult result;
};
std::optional<HtCheckNow> ht_check_now();

// What a chart added now carries of the check; none while it is off.
std::optional<HtRecord> ht_record_now();

// Restoring a chart: the check is on exactly when the chart carries a record, with the
// record's procedure in the panel (kept as the last procedure only when the user changes it).
void restore_ht_check(const std::optional<HtRecord>& record);

}  // namespace qx
