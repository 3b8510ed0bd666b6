#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <iostream>
#include <utility>

#include "app/window_geometry.h"

#include "app/globals.h"
#include "app/setup.h"
#include "app/widgets.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const QString GEOMETRY_KIND = QStringLiteral("window_geometry");
const QString GEOMETRY_NAME = QStringLiteral("window_geometry");

// Where the window was: its frame's top left, its size, whether maximised, and the screen.
struct StoredGeometry {
    QPoint pos;
    QSize size;
    bool maximized = false;
    QString screen;
};

QString to_text(const StoredGeometry& g) {
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(g.pos.x())
        .arg(g.pos.y())
        .arg(g.size.width())
        .arg(g.size.height())
        .arg(g.maximized ? 1 : 0)
        .arg(g.screen);
}

std::optional<StoredGeometry> from_text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 6) {
        return std::nullopt;
    }
    int numbers[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    StoredGeometry g;
    g.pos = {numbers[0], numbers[1]};
    g.size = {numbers[2], numbers[3]};
    g.maximized = numbers[4] != 0;
    g.screen = parts.mid(5).join(QLatin1Char(','));
    return g;
}

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

// The layout's minimum counts too: the window is never shown smaller than that.
void fit_into(const QRect& area) {
    const QSize minimum = WINDOW->minimumSize().expandedTo(WINDOW->minimumSizeHint());
    const QRect fitted = fit_window(QRect(WINDOW->pos(), WINDOW->size()), minimum, area);
    WINDOW->resize(fitted.size());
    WINDOW->move(fitted.topLeft());
}

// The stored place counts only on a screen of that name that still holds its top left.
std::optional<StoredGeometry> stored_geometry() {
    const auto stored = get_preferences(*db_reports_data, GEOMETRY_KIND);
    const QString* text = stored.get(GEOMETRY_NAME);
    auto g = text ? from_text(*text) : std::nullopt;
    const QScreen* screen = g ? screen_named(g->screen) : nullptr;
    if (!screen || !screen->availableGeometry().contains(g->pos)) {
        return std::nullopt;
    }
    return g;
}

void save_window_geometry() {
    if (!WINDOW || !db_reports_data) {
        return;
    }
    StoredGeometry g;
    g.maximized = WINDOW->isMaximized();
    // A maximised window keeps the place it returns to; its frame lies where the window's
    // frame lies now, relative to its contents.
    const QRect normal = g.maximized ? WINDOW->normalGeometry() : WINDOW->geometry();
    g.pos = normal.topLeft() - (WINDOW->geometry().topLeft() - WINDOW->pos());
    g.size = normal.size();
    const QScreen* screen = WINDOW->screen();
    g.screen = screen ? screen->name() : QString();
    // Settings are keyed by name alone: a title default of this name (kept from before the
    // window's place was stored) stays, and the place is not kept.
    const std::optional<QString> kind = setting_type(*db_reports_data, GEOMETRY_NAME);
    if (kind && *kind != GEOMETRY_KIND) {
        return;
    }
    write_setting(*db_reports_data, GEOMETRY_NAME, GEOMETRY_KIND, to_text(g));
}

// Once, when the window closes or the program is ended by a signal. The window's place
// is a convenience: a database another program holds is told on standard error, not in
// a message that would hold up closing.
bool geometry_saved = false;

void save_window_geometry_once() {
    if (std::exchange(geometry_saved, true)) {
        return;
    }
    try {
        save_window_geometry();
    } catch (const std::exception& e) {
        std::cerr << "The window's place is not kept: " << e.what() << std::endl;
    }
}

// Keeps the place when the window is closed, and when the program is ended by a signal,
// which quits without closing it.
class SaveOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == WINDOW && event->type() == QEvent::Close) {
            save_window_geometry_once();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QRect fit_window(const QRect& window, const QSize& minimum, const QRect& area) {
    const QSize size = window.size().boundedTo(area.size() - FRAME_ALLOWANCE).expandedTo(minimum);
    const QSize outer = size + FRAME_ALLOWANCE;
    const int left =
        std::max(area.left(), std::min(window.left(), area.right() + 1 - outer.width()));
    const int top =
        std::max(area.top(), std::min(window.top(), area.bottom() + 1 - outer.height()));
    return QRect(QPoint(left, top), size);
}

void setup_window_geometry() {
    const std::optional<StoredGeometry> stored = stored_geometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (stored) {
        screen = screen_named(stored->screen);
        WINDOW->resize(stored->size);
        WINDOW->move(stored->pos);
    }
    fit_into(screen->availableGeometry());
    // Last: a resize would take the maximised state back.
    if (stored && stored->maximized) {
        WINDOW->setWindowState(WINDOW->windowState() | Qt::WindowMaximized);
    }
    geometry_saved = false;
    WINDOW->installEventFilter(new SaveOnClose(WINDOW));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, WINDOW,
                     [] { save_window_geometry_once(); });
}

}  // namespace qx
