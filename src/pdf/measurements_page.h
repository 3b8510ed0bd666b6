#pragma once

#include "pdf/templates.h"

namespace qx {

// The "Measurements" page of a chart added while the cursors were on: the span between
// cursors A and B, Δt and the table of measurements.
Page make_measurements_page(const ReportSnapshot& report_data, const NamedChart& chart);

}  // namespace qx
