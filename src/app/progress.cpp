#include "app/progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <algorithm>

#include "app/globals.h"

namespace qx {

namespace {

int delay_ms = 500;
std::function<void(const QString&, int)> listener;

// The bar cannot be put away while its work runs: closed early (Esc, the title bar's close
// button), it let the window take clicks that change what the work is reading.
class ProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QProgressDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void reject() override {}
};

}  // namespace

void show_progress(const QString& label, int percent) {
    static QPointer<QProgressDialog> dialog;
    if (listener) {
        listener(label, percent);
    }
    if (!dialog) {
        dialog = new ProgressDialog(WINDOW);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setCancelButton(nullptr);
        dialog->setMinimumDuration(0);
        dialog->setRange(0, 100);
    }
    dialog->setLabelText(label);
    dialog->setValue(percent);
    // At its minimum the dialog only arms its own timer to show: the events slow work runs
    // next would reach the window, a second click on the button that started it included.
    if (percent < 100 && !dialog->isVisible()) {
        dialog->show();
    }
}

namespace {
int slow_works_alive = 0;
}  // namespace

SlowWork::SlowWork(const QString& label, int steps) : label_(label), steps_(std::max(steps, 1)) {
    timer_.start();
    ++slow_works_alive;
}

SlowWork::~SlowWork() {
    --slow_works_alive;
    finish();
}

bool slow_work_running() {
    return slow_works_alive > 0;
}

void SlowWork::finish() {
    if (shown_) {
        shown_ = false;
        show_progress(label_, 100);
    }
}

void SlowWork::step() {
    done_ = std::min(done_ + 1, steps_);
    if (done_ == steps_ || (!shown_ && timer_.elapsed() < delay_ms)) {
        return;
    }
    shown_ = true;
    // The bar closes at 100: that is left to the end of the work.
    show_progress(label_, std::min(99, done_ * 100 / steps_));
}

void SlowWork::waiting(double share) {
    if (done_ == steps_ || (!shown_ && timer_.elapsed() < delay_ms)) {
        return;
    }
    shown_ = true;
    const double within = std::clamp(share, 0.0, 1.0);
    show_progress(label_, std::min(99, int((done_ + within) * 100 / steps_)));
    // The bar repaints only when its value changes; the window is kept painted all the same.
    QCoreApplication::processEvents();
}

void set_progress_delay_ms(int ms) {
    delay_ms = ms;
}

void set_progress_listener(std::function<void(const QString&, int)> told) {
    listener = std::move(told);
}

}  // namespace qx
