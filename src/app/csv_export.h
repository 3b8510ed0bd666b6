#pragma once

#include "report/csv_text.h"

namespace qx {

void _export_csv_clicked();

}  // namespace qx
