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

void setup_report_charts() {
    widget<QListWidget>(QStringLiteral("list_report_charts"))->clear();
}

void setup_attachments() {
    widget<QListWidget>(QStringLiteral("list_stored_attachments"))->clear();
}

void setup_fields() {
    for (const char* name : {"table_title_fields", "table_appendix_fields"}) {
        auto* table = widget<QTableWidget>(QString::fromLatin1(name));
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setColumnCount(2);
        table->setRowCount(1);
        table->setItem(0, 0, new TableWidgetCell(QStringLiteral("Name"), {}, true));
        table->setItem(0, 1, new TableWidgetCell(QStringLiteral("Value"), {}, true));
    }
}

void setup_logo() {
    widget<QLabel>(QStringLiteral("label_selected_logo"))->setText(QString());
}

void setup_history_and_generation() {
    widget<QListWidget>(QStringLiteral("list_old_reports"))->clear();
    widget<QPushButton>(QStringLiteral("btn_open_report"))->setEnabled(false);
    widget<QPushButton>(QStringLiteral("btn_remove_report"))->setEnabled(false);
}

void setup_csv_export() {
    widget<QPushButton>(QStringLiteral("btn_export_csv"))->setEnabled(false);
}

}  // namespace qx
