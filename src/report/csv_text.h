#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "report/curve_series.h"

namespace qx {

// A curve's label as a spreadsheet takes it as text: a label (typed, or from the controller
// file) that begins like a formula would be run as one when the table is opened or pasted,
// so it gets a leading apostrophe.
QString inert_label(const QString& label);
// A reading as the CSV writes it: 0 for zero, an integer without a point, a real number in
// its shortest plain decimal form with at least one digit after the point, nothing for a
// damaged one.
QString csv_number(double value, bool integral);
// The CSV text of the curves: "time" and one column per curve, one record per minute in
// the order the minutes first occur, CR LF line ends; a minute's cell holds its last valid
// reading. `progress`, when given, is told now and then the share of the work done (0 to
// 1): a long range takes seconds.
QByteArray make_csv(const CurveMap& curves, const std::function<void(double)>& progress = {});
// Whether `path` is an SQLite database (a controller file, the program's own), which a
// file the user chose as output must not replace.
bool is_database_file(const QString& path);
// Writes a file the user chose through a temporary file renamed over it, so a failure
// leaves any earlier file whole; a database is refused. Throws std::runtime_error naming
// the file.
void write_file_atomically(const QString& path, const QByteArray& bytes);

}  // namespace qx
