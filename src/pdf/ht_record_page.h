#pragma once

#include "pdf/templates.h"

namespace qx {

// The "Heat treatment record" page of a chart added while the check was on: the verdict,
// the procedure, the result table and the curves checked.
Page make_ht_record_page(const ReportSnapshot& report_data, const NamedChart& chart);

}  // namespace qx
