#pragma once

#include <QString>

namespace qx {

// Full path of a resource, e.g. "resources/history.svg": beside the executable in the build,
// in the data folder of an installed program. Every floor finds its resources here.
QString resource_path(const QString& relative_path);

}  // namespace qx
