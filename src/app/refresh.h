#pragma once

#include <QString>
#include <QStringList>

#include "store/controller_db.h"

namespace qx {

// The combined-database filter for the working state's controller.
ControllerScope current_scope();

// Rebuilds the chart, legend, notes and grid-size label from the working state.
void refresh_chart(bool slave_search = false, bool clear_chart_name = false);
// No chart: what acts on one (adding it to the report, the CSV export, the legend and notes
// tables) is turned off and emptied.
void disable_chart_widgets();
void refresh_table_legend();
void refresh_notes();
// Selects `names` in a list (after deselecting all when `clear`) with refreshes held back.
void refresh_list_select(const QStringList& names, const QString& list_name, bool clear = false);

// The grid-size label's text for an interval (microseconds) and a temperature step.
QString grid_size_text(std::int64_t interval_us, double temperature_step);

// Curve names of found slave channel indexes, sorted by length and then alphabetically;
// items that are not a control channel's index are left out.
QStringList slave_names_from_indexes(const QStringList& indexes);

}  // namespace qx
