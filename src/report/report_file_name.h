#pragma once

#include <QString>

#include "report/report_snapshot.h"

namespace qx {

// The title field that names the weld a report is about.
inline const QString WELD_ID_FIELD = QStringLiteral("Weld ID");
// The longest proposed file name, in UTF-8 bytes before ".pdf": file systems take 255.
constexpr int FILE_NAME_MAX_BYTES = 120;

// A text as a file name that Linux and Windows both take: no path separators, no control
// characters and none of < > : " | ? *, each run of them one "-"; no spaces, dots or "-" at
// either end; no device name of Windows (CON, NUL, COM1 ...); at most FILE_NAME_MAX_BYTES.
// The empty text when nothing is left.
QString safe_file_name(const QString& text);

// The name the save dialog proposes for a report: its "Weld ID", or else its first chart's
// name, made safe, with ".pdf"; "report.pdf" when neither gives one.
QString proposed_report_name(const ReportSnapshot& report);

// The path with ".pdf" added unless it already ends in ".pdf" in any case.
QString with_pdf_extension(const QString& path);

}  // namespace qx
