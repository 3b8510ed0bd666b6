#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "app/setup.h"
#include "app/widgets.h"

// Start states of the report pages' widgets. Their handlers come with the report
// composition features; until then these pages show their widgets in a clean state.

namespace qx {

void setup_certificates() {
    widget<QLabel>(QStringLiteral("label_selected_pdf_bottom"))->setText(QString());
    widget<QListWidget>(QStringLiteral("list_stored_pdfs"))->clear();
}

void setup_attachments() {
    widget<QListWidget>(QStringLiteral("list_stored_attachments"))->clear();
}

void setup_logo() {
    widget<QLabel>(QStringLiteral("label_selected_logo"))->setText(QString());
}

void setup_history_and_generation() {
    widget<QListWidget>(QStringLiteral("list_old_reports"))->clear();
    widget<QPushButton>(QStringLiteral("btn_open_report"))->setEnabled(false);
    widget<QPushButton>(QStringLiteral("btn_remove_report"))->setEnabled(false);
}

}  // namespace qx
