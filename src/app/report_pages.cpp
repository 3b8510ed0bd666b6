#include <QListWidget>
#include <QPushButton>

#include "app/setup.h"
#include "app/widgets.h"

// The history page's start state until generation and history come in.

namespace qx {

void setup_history_and_generation() {
    widget<QListWidget>(QStringLiteral("list_old_reports"))->clear();
    widget<QPushButton>(QStringLiteral("btn_open_report"))->setEnabled(false);
    widget<QPushButton>(QStringLiteral("btn_remove_report"))->setEnabled(false);
}

}  // namespace qx
