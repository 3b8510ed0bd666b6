#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

#include "app/globals.h"
#include "app/setup.h"
#include "app/widgets.h"

namespace qx {

namespace {

QPointer<QFileSystemWatcher> watcher;

}  // namespace

void watch_open_controller_file() {
    if (!watcher) {
        return;
    }
    const QStringList files = watcher->files();
    const QString open = db_controller_data ? db_controller_data->path() : QString();
    // A file replaced is no longer watched by its name: it is asked for again each time.
    if (!files.isEmpty() && (files != QStringList{open} || !QFileInfo::exists(open))) {
        watcher->removePaths(files);
    }
    if (!open.isEmpty() && QFileInfo::exists(open) && !watcher->files().contains(open)) {
        watcher->addPath(open);
    }
}

void setup_folder_watch() {
    watcher = new QFileSystemWatcher(WINDOW);
    watcher->addPath(QDir::currentPath());
    on(watcher.data(), &QFileSystemWatcher::directoryChanged, "_working_folder_changed",
       [](auto&&...) {
           // The chosen file first: one removed leaves no controller chosen, and then
           // leaves the list with the others gone.
           reread_replaced_controller();
           add_new_controller_files();
           watch_open_controller_file();
       });
    on(watcher.data(), &QFileSystemWatcher::fileChanged, "_working_folder_changed", [](auto&&...) {
        reread_replaced_controller();
        watch_open_controller_file();
    });
    watch_open_controller_file();
}

}  // namespace qx
