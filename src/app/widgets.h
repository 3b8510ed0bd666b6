#pragma once

#include <QObject>
#include <QString>
#include <QTableWidgetItem>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/globals.h"

namespace qx {

// Finds a widget of the form by class and object name; a missing one is a clear error.
template <class T>
T* widget(const QString& name) {
    T* found = WINDOW ? WINDOW->findChild<T*>(name) : nullptr;
    if (!found) {
        throw std::runtime_error(
            QStringLiteral("the form has no %1 named \"%2\"")
                .arg(QString::fromLatin1(T::staticMetaObject.className()), name)
                .toStdString());
    }
    return found;
}

// Runs a handler body; an exception that escapes it ends the handler and is written to
// standard error, so Qt never sees it and the program keeps running.
void guarded(const char* handler, const std::function<void()>& body);

// Runs `body` inside a handler and returns the first failure in it, its own or one of the
// handlers it sets off, instead of leaving it for the outermost handler's message.
std::optional<QString> failure_of(const std::function<void()>& body);

// Connects a signal to a handler through guarded().
template <class Sender, class Signal, class Fn>
QMetaObject::Connection on(Sender* sender, Signal signal, const char* handler, Fn fn) {
    return QObject::connect(sender, signal, sender, [handler, fn](auto&&... args) {
        guarded(handler, [&] { fn(args...); });
    });
}

// A table cell with an optional text, data map, background colour and header style.
class TableWidgetCell : public QTableWidgetItem {
public:
    explicit TableWidgetCell(const QString& text = {}, const QVariantMap& data = {},
                             bool header = false, const std::optional<QString>& bg = {});
    QVariantMap get_data() const;
};

// The text of a table item, or the empty text when the cell was never filled.
QString texter(const QTableWidgetItem* widget_item);

// Pushes (true) or pops (false) the busy cursor; overrides nest.
void loading_cursor(bool activate);

// Pops the busy cursor when a scope ends, on every road out.
class BusyCursor {
public:
    BusyCursor() { loading_cursor(true); }
    ~BusyCursor() { release(); }
    void release() {
        if (active_) {
            active_ = false;
            loading_cursor(false);
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_ = true;
};

// Gives a button an image through its style sheet and two spaces before its text.
void _set_icon(QWidget* widget, const QString& path, int padding = 18);

}  // namespace qx
