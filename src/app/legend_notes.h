#pragma once

#include <QMouseEvent>
#include <QTableWidgetItem>

#include "app/working_state.h"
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

}  // namespace qx
