#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace qx {

// One set-up function per area of the window, called by init_widgets in start-up order.
void setup_controller_selector();     // controller selector entries and handler
void setup_channel_selection();       // serial number, channels, lists, date-times, heat cycles
void setup_chart_area();              // chart, toolbar, preferences box, grid-size label, clicks
void setup_legend_notes();            // legend and notes tables, display-notes box, notes help
void setup_report_charts();           // add-chart button, report chart list, discard, preview
void setup_brand_and_navigation();    // brand logo, history button, back/next
void setup_certificates();            // certificate widgets
void setup_attachments();             // attachment widgets
void setup_fields();                  // title and appendix tables
void setup_logo();                    // company logo widgets
void setup_history_and_generation();  // report history, generate/open/remove
void setup_report_pdf_tools();        // verify a report PDF, open one into the history
void setup_csv_export();              // CSV export button
void setup_ht_check();                // heat-treatment check box and its panel
void setup_cursors();                 // measuring cursors' toggle, shortcut and table
void load_stored_preferences();       // stored chart preferences and title-field defaults
void select_newest_cycle_at_start();  // heat-cycle entry 1 without the slave prompt

// Controller files in the working folder: (display name, file name), combined first.
std::vector<std::pair<QString, QString>> get_controller_dbs_paths();
// Lists the controller files that appeared in the working folder since the last discovery,
// and takes those that left it off the list (the chosen one stays until its removal is told).
void add_new_controller_files();
// The chosen controller's file replaced in the folder (another file renamed over it, or
// copied over it in place so that it names another controller) is chosen again, whole,
// and the user told; one removed leaves no controller chosen. The open connection would
// otherwise go on reading the file that is gone, or chart another controller's readings
// under the serial number read before.
void reread_replaced_controller();
// Watches the working folder and lists controller files copied into it while the tool runs;
// watches the chosen controller's file for changes of its content.
void setup_folder_watch();
// Watches the file of the controller now chosen (none: no file).
void watch_open_controller_file();
// Keeps the window on the available area of the screen; remembers its size and position.
void setup_window_geometry();
// Whether discovery found any controller file at start-up.
bool controllers_found_at_start();

// Wizard navigation.
void _move(int by);
void _reports_history_clicked();

}  // namespace qx
