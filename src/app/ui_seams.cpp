/*
 * Sends every user-facing dialog through one process-wide set of optional responder functions.
 * Each entry point checks its responder and returns that responder's answer when it is set;
 * otherwise it opens Qt's dialog parented to WINDOW. Installing replaces the whole set at once, so
 * any member left out goes back to the real dialog.
 */
#include "app/ui_seams.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include "app/globals.h"

namespace qx {

namespace {
// A function-local static, built on first use, that all entry points share.
UiResponders& responders() {
    static UiResponders instance;
    return instance;
}
}  // namespace

void install_ui_responders(UiResponders r) {
    responders() = std::move(r);
}
const UiResponders& ui_responders() {
    return responders();
}

QString get_open_file_name(const QString& title, const QString& filter) {
    if (responders().file) {
        // An open request carries save false and no proposed name.
        return responders().file(FileDialogRequest{false, title, filter, QString()});
    }
    return QFileDialog::getOpenFileName(WINDOW, title, QString(), filter);
}

QString get_save_file_name(const QString& title, const QString& filter, const QString& proposed) {
    if (responders().file) {
        return responders().file(FileDialogRequest{true, title, filter, proposed});
    }
    // Always the working folder, never the folder Qt remembers from the last dialog.
    const QString start =
        proposed.isEmpty() ? QDir::currentPath() : QDir::current().absoluteFilePath(proposed);
    return QFileDialog::getSaveFileName(WINDOW, title, start, filter);
}

QColor get_color(const QColor& initial) {
    if (responders().color) {
        return responders().color(initial);
    }
    return QColorDialog::getColor(initial, WINDOW);
}

bool open_with_default_app(const QString& path) {
    if (responders().open_file) {
        return responders().open_file(path);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace qx
