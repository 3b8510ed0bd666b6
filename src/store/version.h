#pragma once

#include <QString>

namespace qx {

// The program's version: shown in the window title and recorded in reporttool.db.
inline const QString VERSION = QStringLiteral("ZT648_Std_V1.5.2");

}  // namespace qx
