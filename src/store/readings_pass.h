#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "store/readings_summary.h"
#include "store/value.h"

namespace qx {

// One row of point as it was when a pass read the file, to tell later whether the rows
// a summary stands for are still there.
struct SampleRow {
    std::int64_t id = 0;
    QByteArray bytes;
    bool operator==(const SampleRow& other) const { return id == other.id && bytes == other.bytes; }
};

// The bytes a row's values are compared by: kind and content of each value.
QByteArray row_bytes(const Values& values);

// What read_readings found: the summary of the rows it read, and the file's id range and
// sample rows at the moment it read them (none when the file changed under the pass, so
// that its threads did not all read the same rows).
struct PassOutcome {
    ReadingsSummary summary;
    std::int64_t first_id = 0;
    std::int64_t last_id = 0;
    std::vector<SampleRow> samples;
};

// How far a pass has come, in percent, told on the thread that asked: first once it has
// run for `delay`, then a few times a second, and 100 at the end.
struct PassProgress {
    std::function<void(int percent)> told;
    std::chrono::milliseconds delay{500};
};

// Reads the readings of the controller file at `path` (the rows with ids after `after_id`,
// or all of them) in row-id order, in one pass shared among a few threads, each with a
// connection of its own that only reads. Samples are taken over the whole file. None when
// the file holds no readings or when its layout is one the summary cannot stand for
// exactly (row ids that are not the table's own, channel or ip columns that compare as
// text, more controller addresses than it keeps); the reason is logged. A failure of
// SQLite (a damaged or locked file) raises DatabaseError.
std::optional<PassOutcome> read_readings(const QString& path, std::optional<std::int64_t> after_id,
                                         const PassProgress& progress);

// Whether a summary holds more controller addresses than a pass keeps: read_readings
// gives none for such a file (and logs why), so that the ordered queries answer for it.
bool beyond_address_limit(const ReadingsSummary& summary);

// For tests: how many controller addresses a pass keeps at most (1024 unless set).
void set_max_pass_addresses(std::size_t count);

// How many rows the passes of this run have read, over every file (to tell a pass over
// the rows logged since from one over the whole file).
std::int64_t rows_read_by_passes();

// The ids that samples are taken at: evenly over first_id..last_id, both ends included.
std::vector<std::int64_t> sample_positions(std::int64_t first_id, std::int64_t last_id);

}  // namespace qx
