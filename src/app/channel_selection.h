#pragma once

#include <QListWidget>
#include <QString>
#include <optional>

#include "store/controller_db.h"

namespace qx {

void _combo_controller_changed(const QString& text);
void _temp_serial_number_clicked();
void _master_ch_changed(const QString& text);
void _cycle_changed(const QString& text);
void _toggle_all(QListWidget* list, bool state);
void refresh_combo_presets();
// Why a controller's file cannot be opened; none when it can. Nothing changes.
std::optional<QString> controller_unavailable(const QString& controller_id, bool multi_db);

// Throws, naming the controller and why, when its file cannot be opened as a controller
// file; so that a chart of it is not restored halfway.
void check_controller_can_open(const QString& controller_id, bool multi_db);
// After a restore: the heat-cycle selector lists the cycles of the controller and master
// channel now chosen, with the cycle of the chart's range chosen when there is one, and
// nothing else changes.
void show_cycles_of_restored_chart();
// After a restore that failed: the heat-cycle selector lists nothing, so that no cycle of
// the controller shown before is drawn from the one chosen now.
void forget_cycles();

// The heat-cycle selector's text for a cycle: its name, or its start and end times.
QString get_cycle_name(const HeatCycle& cycle);

}  // namespace qx
