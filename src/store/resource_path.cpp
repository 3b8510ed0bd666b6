#include "store/resource_path.h"

#include <QCoreApplication>
#include <QDir>

namespace qx {

QString resource_path(const QString& relative_path) {
    // Beside the program in the build; an installed program's lie in its data folder.
    const QDir bin(QCoreApplication::applicationDirPath());
    if (bin.exists(QStringLiteral("resources"))) {
        return bin.filePath(relative_path);
    }
    return QDir::cleanPath(bin.filePath(QStringLiteral(QX_RESOURCES_FROM_BIN "/") + relative_path));
}

}  // namespace qx
