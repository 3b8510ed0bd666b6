#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "store/db.h"
#include "store/readings_summary.h"

namespace qx {

// The summary of the readings of the controller file that `db` has open, for the rows
// `db` sees now. A file is read in full once; the summary is then kept in memory for the
// rest of the run and in the user's cache folder for later runs, keyed by the file's path.
// Each later call checks the file's largest row id and a few sample rows (row-id
// lookups) and reads only the rows logged since. A file whose rows no longer match, that
// shrank, that was replaced, or that changed without new readings (rows may have been
// changed in place) is read anew. None when the file is to be read by the
// ordered queries instead: no readings, a layout the summary cannot stand for, a file that
// changed while it was read, or a failure of the pass (which the ordered queries then
// report if it persists). A file the pass gave up on is not read again until it changes.
// The pointer is valid until the next call.
const ReadingsSummary* readings_summary(DB& db);

// Runs a write of the program's own that leaves point alone (a note): a summary that
// stood for the file before it still stands after it, although the file changed.
void write_beside_readings(DB& db, const std::function<void()>& write);

// Lets the window show how far a long reading of a controller file has come: `told` gets
// the file's path and a percentage on the thread that asked, first once the reading has
// taken `delay`, then a few times a second, and 100 at the end. Empty: nothing is told.
void set_pass_progress(std::function<void(const QString& path, int percent)> told,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(500));

// Drops the summaries kept in memory; cached files stay.
void forget_kept_summaries();

// The folder summaries are cached in between runs (below the user's standard cache
// location); empty when there is none.
QString summary_cache_folder();

}  // namespace qx
