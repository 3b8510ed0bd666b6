#pragma once

#include <QString>

namespace qx {

// The report being composed is kept as a draft file while the tool runs, so that closing
// the window or a crash loses none of it; the next start in the same working folder offers it.

// Where the draft of the working folder lies: in the application data folder, one file per
// working folder.
QString draft_path();
// Reads the draft left by the last run and starts keeping the composed report's changes.
void setup_draft();
// Offers the draft left by the last run, when it holds more than a fresh start; after the
// answer, every change of the composed report is kept.
void offer_draft();
// Writes the draft now when a change is waiting to be written.
void flush_draft();
// Lets another window of the tool keep the folder's draft (this one ends). While one
// window keeps it, another started in the same folder leaves it alone and says so.
void let_go_of_draft();
// Before the composed report is replaced by one from the history: true when it may be,
// asking first when it holds charts, or title and appendix fields with text, that are in
// no generated report.
bool confirm_replacing_composed_report(const QString& report_name);

}  // namespace qx
