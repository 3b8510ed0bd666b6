#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/chart_time.h"

namespace qx {

// Local date and time of an instant as "YYYY-MM-DDTHH:MM:SS.ffffff" (the fraction left
// out when it is zero), the form attachments are dated in.
QString local_iso_datetime(std::int64_t epoch_us);
// A wall-clock time in that form.
QString iso_datetime_text(ChartTime local);

// The stored attachments that still hold their file, newest first, each with a tick box.
void refresh_list_stored_attachments();
// The ticked attachments in list order: (id, file name).
std::vector<std::pair<std::int64_t, QString>> ticked_attachments();

void _browse_attachments();
void _ticked_attach();
void _selected_attach_changed();
void _delete_attachment_clicked();
void _browse_logo();
void _show_logo_or_clear();
void _reset_logo_clicked();

}  // namespace qx
