#pragma once

#include <QMouseEvent>
#include <QTableWidgetItem>

#include "app/working_state.h"
#include "report/curve_series.h"
#include "store/chart_time.h"

namespace qx {

// The custom legend with the legend table's colours and labels put over it.
CustomLegend get_current_table_legend_w_previous();

void _legend_changed_color(QTableWidgetItem* item);
void _legend_changed_label(QTableWidgetItem* item);
void _table_notes_changed(QTableWidgetItem* item);
void _chart_clicked(QMouseEvent* event);

// A clicked chart time as a stored timestamp, fraction of a millisecond kept.
double _to_db(ChartTime clicked);
// The instant of a press on `curve` at chart time `clicked` and `temperature`: as _to_db,
// but a wall-clock time of the repeated autumn hour, which both of its runs are drawn at,
// is the instant of the run pressed: the one in [from_ts, to_ts] whose reading there lies
// nearest the temperature.
double press_instant(const CurveSeries& curve, ChartTime clicked, double temperature,
                     double from_ts, double to_ts);

}  // namespace qx
