#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "app/click_to_browse.h"
#include "app/widgets.h"

namespace qx {

namespace {

// A preview box that looks as if it could be clicked does what its browse button does.
class ClickToBrowse : public QObject {
public:
    ClickToBrowse(QWidget* box, QAbstractButton* browse) : QObject(box), browse_(browse) {
        box->installEventFilter(this);
        box->setCursor(Qt::PointingHandCursor);
        box->setToolTip(QStringLiteral("Click to choose a file"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The button's own state decides: a disabled one does nothing.
            browse_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* browse_;
};

}  // namespace

void setup_click_to_browse() {
    const std::pair<const char*, const char*> boxes[] = {
        {"label_selected_logo", "btn_browse_logo"},
        {"label_selected_pdf_top", "btn_browse_pdf"},
        {"label_selected_pdf_bottom", "btn_browse_pdf"},
    };
    for (const auto& [box, button] : boxes) {
        new ClickToBrowse(widget<QLabel>(QLatin1String(box)),
                          widget<QAbstractButton>(QLatin1String(button)));
    }
}

}  // namespace qx
