#pragma once

#include <QApplication>
#include <QWidget>
#include <memory>

#include "report/report_snapshot.h"
#include "app/working_state.h"
#include "report/curve_series.h"
#include "store/db.h"

namespace qx {

class LineChart;

// The process-wide objects. Each lives from program start (or the start-up step named)
// until exit; the comment says who replaces or resets it.

// The application object: made by init_widgets, never replaced.
extern QApplication* APP;
// The main window loaded from the form (also the root of every widget look-up): made by
// init_widgets, never replaced.
extern QWidget* WINDOW;
// The working state: changed only through set_filter and the handlers' flags.
extern WorkingState CURRENT;
// A copy of the curve series of the last refresh that drew; replaced by refresh_chart.
extern CurveMap CURRENT_POINTS_CACHE;
// The one chart of the window: made at start-up, owned by its frame.
extern LineChart* CHART_HANDLE;
// reporttool.db: opened before Qt starts, open for the whole run.
extern std::unique_ptr<DB> db_reports_data;
// The selected controller's database: replaced at each controller change.
extern std::unique_ptr<DB> db_controller_data;

// The report being composed: charts are added and removed by the report chart list,
// generation completes it, opening a report replaces its fields. Never emptied whole.
extern ReportSnapshot REPORT_SNAPSHOT;

}  // namespace qx
