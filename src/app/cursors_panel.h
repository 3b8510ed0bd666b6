#pragma once

#include <optional>

#include "report/cursor_record.h"

namespace qx {

// The measuring cursors of the window (set up by setup_cursors): a toggle at the right end
// of the chart toolbar (and Ctrl+M) shows cursors A and B on the chart and, in place of the
// legend and the notes, the table of measurements between them.

void setup_cursors();

// Redraws the cursors on the curves just drawn: each keeps its reading time while that is
// within the readings, else both go to the first and the last reading. With the cursors
// off it draws nothing. Called by refresh_chart after the curves are drawn.
void refresh_cursors();

// What a chart added now carries of the cursors; none while they are off.
std::optional<CursorRecord> cursor_record_now();

// Shows the cursors of a restored chart (or turns them off for a chart without them); the
// refresh that draws the restored chart places them.
void restore_cursors(const std::optional<CursorRecord>& record);

// Moves cursor 'A' or 'B' to the reading nearest to a pixel of the chart, or by a number
// of readings, as a press, a drag or an arrow key does.
void move_cursor_to_pixel(char name, double x_px);
void step_cursor(char name, int readings);

}  // namespace qx
