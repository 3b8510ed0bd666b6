#pragma once

#include <QString>
#include <cstdint>
#include <set>
#include <vector>

#include "report/curve_series.h"
#include "store/db.h"

namespace qx {

class SlowWork;

// The readings of the chart's curves in [start, end] (stored timestamps), one series per
// curve in time order (readings of one time in row order), labels and looks not yet
// set; a slave search collects the slave items it finds. Advances `work` by `steps`.
//
// The readings last read are kept, so that a later range overlapping them reads only what
// they lack: moving or widening the range over a long log reads each stretch once. They
// are kept for one open file, curve set and controller, while SQLite reports the file
// unchanged and the time zone is the same; a slave search, a range apart from them or
// more than the kept maximum of readings reads afresh.
CurveMap read_chart_curves(DB& db, const std::vector<int>& control_ids,
                           const std::vector<int>& tc_ids, double start, double end,
                           bool slave_search, std::set<QString>& found_slaves, SlowWork& work,
                           int steps);
// Lets go of the kept readings (the controller is closed).
void forget_kept_readings();
// The largest row id of the readings read_chart_curves gave last (none when their range
// held no rows): the readings are those of the rows up to it, as the file held them then.
std::optional<std::int64_t> readings_to_row_id();

// Whether the path of `db` still names the file it opened: a file renamed over it
// meanwhile, or one removed, is another file. The file's identity is noted in the
// connection's memo when this is first asked, as a controller file is opened.
bool path_names_open_file(DB& db);

// For tests: from how many rows on a range is read in two halves side by side, and how
// many readings are kept at most (0: none are used or changed). Each returns the number
// before.
std::int64_t set_parallel_read_min_rows(std::int64_t rows);
std::int64_t set_kept_readings_max(std::int64_t readings);

}  // namespace qx
