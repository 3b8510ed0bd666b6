#include "app/widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <iostream>

#include "app/ui_seams.h"

namespace qx {

namespace {

// Handlers nest; a problem with a controller file is told to the user once per
// outermost handler, however many nested handlers meet it.
int handler_depth = 0;
QSet<QString> files_reported;

void tell_user_about(const DatabaseError& e) {
    if (!db_controller_data || e.path() != db_controller_data->path() ||
        files_reported.contains(e.path())) {
        return;
    }
    files_reported.insert(e.path());
    InfoMessage(QStringLiteral("The controller database %1 cannot be used:\n%2")
                    .arg(e.path(), QString::fromUtf8(e.what())));
}

}  // namespace

void guarded(const char* handler, const std::function<void()>& body) {
    ++handler_depth;
    try {
        body();
    } catch (const DatabaseError& e) {
        std::cerr << "Error in " << handler << ": " << e.what() << std::endl;
        tell_user_about(e);
    } catch (const std::exception& e) {
        std::cerr << "Error in " << handler << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Error in " << handler << ": unknown failure" << std::endl;
    }
    if (--handler_depth == 0) {
        files_reported.clear();
    }
}

TableWidgetCell::TableWidgetCell(const QString& text, const QVariantMap& data, bool header,
                                 const std::optional<QString>& bg) {
    if (!text.isEmpty()) {
        setText(text);
    }
    if (!data.isEmpty()) {
        setData(Qt::UserRole, data);
    }
    if (bg) {
        setBackground(QColor(*bg));
    }
    if (header) {
        setFlags(Qt::ItemIsEditable);
    }
}

QVariantMap TableWidgetCell::get_data() const {
    return data(Qt::UserRole).toMap();
}

QString texter(const QTableWidgetItem* widget_item) {
    return widget_item ? widget_item->text() : QString();
}

void loading_cursor(bool activate) {
    if (activate) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

QString resource_path(const QString& relative_path) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative_path);
}

void _set_icon(QWidget* widget, const QString& path, int padding) {
    widget->setStyleSheet(
        QStringLiteral("image: url(\"%1\") ; image-position: 0,0 ; padding: %2 5 %2 5 ;")
            .arg(path)
            .arg(padding));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(QStringLiteral("  ") + button->text());
    }
}

}  // namespace qx
