#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "pdf/report_files.h"

namespace qx {

// What checking one chart of a report against the controller files found.
struct ChartVerdict {
    enum Kind { Matches, Differs, NotFound, Unreadable };
    QString name;
    QString file;
    Kind kind = Unreadable;
    ReadingsDiff diff;
    QString text;  // "matches the controller data", "differs: ...", ...
};

struct Verification {
    QString program_version;
    std::vector<ChartVerdict> charts;
    // 0 when every chart matches, else 1.
    int exit_code() const;
};

// Checks each chart of a report PDF against the controller files in `folder`, which are
// opened for reading only. Throws ReportFileError or ManifestError when the PDF is not a
// readable report of this tool (its manifest missing, damaged or of a newer form, or not
// describing the charts the report shows, one for one and in order).
// `progress`, when given, is told (charts checked, charts in all) before the first chart
// and after each one.
Verification verify_report(const QByteArray& pdf_bytes, const QString& folder,
                           const std::function<void(int done, int total)>& progress = {});
// The same for the report PDF at `path`, which is read only as far as its embedded files
// need; throws FileReadError when it cannot be opened or is not a regular file.
Verification verify_report_at(const QString& path, const QString& folder,
                              const std::function<void(int done, int total)>& progress = {});

// "Chart "NAME" (FILE): TEXT", one line per chart.
QString verdict_line(const ChartVerdict& verdict);

}  // namespace qx
