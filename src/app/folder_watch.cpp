#include <QDir>
#include <QFileSystemWatcher>

#include "app/globals.h"
#include "app/setup.h"
#include "app/widgets.h"

namespace qx {

void setup_folder_watch() {
    auto* watcher = new QFileSystemWatcher(WINDOW);
    watcher->addPath(QDir::currentPath());
    on(watcher, &QFileSystemWatcher::directoryChanged, "_working_folder_changed", [](auto&&...) {
        add_new_controller_files();
        reread_replaced_controller();
    });
}

}  // namespace qx
