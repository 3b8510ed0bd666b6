#pragma once

#include <QString>
#include <cstdint>

#include "report/report_snapshot.h"

namespace qx {

// The report history's date: local date and time to the microsecond (the fraction left
// out when zero) with the UTC offset taken at start-up, "YYYY-MM-DDTHH:MM:SS.ffffff+HH:MM".
QString report_date_text(std::int64_t epoch_us);

// What the window says of the report beside its charts: the controller, its serial number
// and the title and appendix fields (no files).
Completion completion_fields_from_window();

// Page 3: what the PDF will hold. Rebuilt each time the page is shown.
void refresh_list_report_contents();
void _generate_report_clicked();
// Page 4: the generated reports, newest first.
void refresh_list_old_reports();
void _open_old_report_clicked();
// Opens a stored report document as the report being composed, after the same checks and
// question as a history record; false when the user kept the composed report or a step
// failed (its message follows). Throws when the document cannot be opened.
bool open_report_document(const QString& name, const QByteArray& document);
void _remove_old_report_clicked();

}  // namespace qx
