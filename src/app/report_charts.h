#pragma once

#include <QListWidgetItem>
#include <QString>

#include "app/working_state.h"

namespace qx {

// The report's charts on the first page: add the workspace's chart under a name, restore
// a stored one, discard or preview it, and carry a legend change to the other charts.
void _add_chart_clicked();
void refresh_existing_charts_legend(const CustomLegend& new_chart_custom_legend,
                                    const QString& just_added_name);
void refresh_list_report_charts();
// Shows the number of charts in the report in the chart-count label.
void show_chart_count();
void _restore_chart();
void _report_chart_clicked(QListWidgetItem* item);
void _discard_chart_clicked();
void _preview_chart_clicked();

}  // namespace qx
