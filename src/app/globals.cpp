/*
 * Defines the process-wide objects declared in globals.h, each null or empty until start-up.
 */
#include "app/globals.h"

namespace qx {

QApplication* APP = nullptr;
QWidget* WINDOW = nullptr;
WorkingState CURRENT{};
CurveMap CURRENT_POINTS_CACHE;
LineChart* CHART_HANDLE = nullptr;
std::unique_ptr<DB> db_reports_data;
std::unique_ptr<DB> db_controller_data;
ReportSnapshot REPORT_SNAPSHOT;

}  // namespace qx
