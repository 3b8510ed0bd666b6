#pragma once

#include <QByteArray>
#include <QString>

namespace qx {

// Whether `data` is a PDF document that the PDF library can open and read, with at least
// one page: only such files are stored to be appended to reports. When it is not, `why`
// (if given) gets a short reason for the user.
bool is_readable_pdf(const QByteArray& data, QString* why = nullptr);

}  // namespace qx
