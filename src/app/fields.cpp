/*
 * Sets up the title and appendix tables, reads their rows back as fields, and replaces their rows
 * from given fields. Row 0 of each table is a Name/Value header, so every reader and writer starts
 * at row 1. Each cell edit passes a length check that puts back the cell's last accepted text when
 * it is refused. The title fields can be stored as defaults, settings of the kind in
 * DEFAULTS_KIND, once no name clashes with the tool's own setting names, and they are loaded back
 * only when every stored default fits the limits. setup_fields wires the buttons and fills in the
 * built-in title names.
 */
#include "app/fields.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <iterator>

#include "app/globals.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "report/ht_check_settings.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const QString TITLE_TABLE = QStringLiteral("table_title_fields");
const QString APPENDIX_TABLE = QStringLiteral("table_appendix_fields");
// The setting kind the title defaults are stored under; a stored setting of any other kind
// reserves its name in reserved_name.
const QString DEFAULTS_KIND = QStringLiteral("title_fields");

QTableWidget* table_named(const QString& name) {
    return widget<QTableWidget>(name);
}

// Builds the header row only; the callers pass one row more than the field rows they want, so rows
// is at least 1 and row 0 exists for the header cells.
void set_up_table(QTableWidget* table, int rows) {
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnCount(2);
    table->setRowCount(rows);
    table->setItem(0, 0, new TableWidgetCell(QStringLiteral("Name"), {}, true));
    table->setItem(0, 1, new TableWidgetCell(QStringLiteral("Value"), {}, true));
}

// Settings are keyed by name alone, so a default must not take a name the tool keeps its
// own settings under: those it has stored already, whatever their kind, and those it may
// store later.
std::optional<QString> reserved_name(const TextFields& fields) {
    // Name beginnings under which the tool stores its own settings, whether or not such a setting
    // exists yet.
    const QString own_prefixes[] = {QStringLiteral("settings_"), QStringLiteral("temp_serial_"),
                                    HT_SETTINGS_PREFIX};
    for (const auto& [name, value] : fields) {
        // Looked up in the reports database once for each field, so a name already stored under
        // another kind is refused even without a known prefix.
        const std::optional<QString> kind = setting_type(*db_reports_data, name);
        if (name == QLatin1String("report_tool_version") ||
            name == QLatin1String("window_geometry") || (kind && *kind != DEFAULTS_KIND) ||
            std::any_of(std::begin(own_prefixes), std::end(own_prefixes),
                        [&name](const QString& prefix) { return name.startsWith(prefix); })) {
            // The first offending name in the fields' order is returned, so the message names one
            // field at a time.
            return name;
        }
    }
    return std::nullopt;
}

// A cell's last accepted text, to put back an edit that is refused.
constexpr int ACCEPTED_TEXT = Qt::UserRole + 1;
// Set while a cell's text is checked or put back: the item changes made below signal itemChanged
// again, and this flag makes those nested calls return at once.
bool putting_back = false;

// Texts beyond the limits are refused as they are typed, with the cell's text before.
void field_cell_changed(QTableWidgetItem* item, const QString& table) {
    // Row 0 holds the header cells, which are never checked.
    if (putting_back || item->row() == 0) {
        return;
    }
    // FlagScope keeps putting_back true until the handler returns, covering both the early return
    // and the put-back.
    FlagScope hold(putting_back, true);
    const bool is_name = item->column() == 0;
    const std::optional<QString> refusal =
        too_long(item->text(), is_name ? NAME_LIMIT : VALUE_LIMIT,
                 QStringLiteral("%1 field %2")
                     .arg(table, is_name ? QStringLiteral("name") : QStringLiteral("value")));
    if (!refusal) {
        // The accepted text is kept in the cell itself, so every cell has its own text to go back
        // to.
        item->setData(ACCEPTED_TEXT, item->text());
        return;
    }
    // A cell that never had an accepted text has no ACCEPTED_TEXT data, so it reads as the empty
    // text and the refused cell is emptied.
    item->setText(item->data(ACCEPTED_TEXT).toString());
    InfoMessage(*refusal + QStringLiteral(" Please shorten it."));
}

}  // namespace

// Seven built-in names; setup_fields gives the title table 8 rows, the header and one row for each
// name.
const QStringList TITLE_FIELDS = {
    QStringLiteral("Chart ID"),       QStringLiteral("Line / ISO / Drawing No."),
    QStringLiteral("Weld ID"),        QStringLiteral("Material"),
    QStringLiteral("Size / SCH"),     QStringLiteral("Customer"),
    QStringLiteral("P.O. / W.O. No.")};

FieldRows rows_of_table(const QString& table_id) {
    const QTableWidget* table = table_named(table_id);
    FieldRows rows;
    // Starts below the header; a table holding only the header gives no rows.
    for (int row = 1; row < table->rowCount(); ++row) {
        rows.emplace_back(texter(table->item(row, 0)), texter(table->item(row, 1)));
    }
    return rows;
}

TextFields fields_of_table(const QString& table_id) {
    return fields_from_rows(rows_of_table(table_id));
}

void refresh_table_fields(const TextFields& fields, const QString& table_id) {
    QTableWidget* table = table_named(table_id);
    // Shrinking to the header row first drops every field row, then growing makes empty rows for
    // the new cells: 3 fields give 4 rows, filled from row 1 to row 3.
    table->setRowCount(1);
    table->setRowCount(static_cast<int>(fields.size()) + 1);
    int row = 1;
    for (const auto& [name, value] : fields) {
        table->setItem(row, 0, new TableWidgetCell(name));
        table->setItem(row, 1, new TableWidgetCell(value));
        ++row;
    }
}

void _add_field(QTableWidget* table_widget) {
    // The new last row has no cells until one is typed into; rows_of_table reads missing cells as
    // the empty text.
    table_widget->setRowCount(table_widget->rowCount() + 1);
}

void _delete_field_clicked(QTableWidget* table_widget, QPushButton* btn) {
    if (InfoMessage(QStringLiteral("Delete?"), true).accepted) {
        const int row = table_widget->currentRow();
        // currentRow is -1 with no current cell and 0 on the header, and neither is removed.
        if (row >= 1) {
            table_widget->removeRow(row);
        }
    }
    // Disabled whatever the answer; a click on a title cell or a new appendix selection enables it
    // again.
    btn->setEnabled(false);
}

void _set_default_clicked() {
    if (!InfoMessage(QStringLiteral("Replace the current defaults?"), true).accepted) {
        return;
    }
    const TextFields fields = fields_of_table(TITLE_TABLE);
    // Checked before anything is written, so a refused name leaves the stored defaults as they
    // were.
    if (const std::optional<QString> reserved = reserved_name(fields)) {
        InfoMessage(QStringLiteral("The title field \"%1\" cannot be saved as a default: the tool "
                                   "keeps its own settings under that name. Please rename it.")
                        .arg(*reserved));
        return;
    }
    QStringList names;
    // In one transaction each field is written and every other title default is deleted, so the
    // stored defaults become exactly the table's names; names keeps their order.
    db_reports_data->transaction([&] {
        for (const auto& [name, value] : fields) {
            write_setting(*db_reports_data, name, DEFAULTS_KIND, value);
            names << name;
        }
        delete_title_fields_except(*db_reports_data, names);
    });
    InfoMessage(QStringLiteral("New defaults set up."));
}

void _load_default_clicked() {
    if (!InfoMessage(QStringLiteral("Erase all title fields and load the current defaults?"), true)
             .accepted) {
        return;
    }
    // Every stored default is checked before the table is touched, so one that is too long leaves
    // all the title fields unchanged.
    const TextFields defaults = get_preferences(*db_reports_data, DEFAULTS_KIND);
    // A stored default longer than a field takes would be emptied in the table, and a later
    // "Set default" would store it so: the fields are left as they are.
    for (const auto& [name, value] : defaults) {
        std::optional<QString> refusal =
            too_long(name, NAME_LIMIT, QStringLiteral("name of a stored default"));
        if (!refusal) {
            refusal = too_long(value, VALUE_LIMIT,
                               QStringLiteral("stored default \"%1\"").arg(excerpt(name, 80)));
        }
        if (refusal) {
            InfoMessage(*refusal + QStringLiteral(" The title fields are left as they are."));
            return;
        }
    }
    refresh_table_fields(defaults, TITLE_TABLE);
}

void setup_fields() {
    QTableWidget* title = table_named(TITLE_TABLE);
    set_up_table(title, static_cast<int>(TITLE_FIELDS.size()) + 1);
    auto* delete_title = widget<QPushButton>(QStringLiteral("btn_delete_title_field"));
    on(title, &QTableWidget::itemChanged, "field_cell_changed",
       [](QTableWidgetItem* item) { field_cell_changed(item, QStringLiteral("title")); });
    on(title, &QTableWidget::cellClicked, "title_cell_clicked",
       [delete_title](int, int) { delete_title->setEnabled(true); });

    QTableWidget* appendix = table_named(APPENDIX_TABLE);
    // The header and one empty field row.
    set_up_table(appendix, 2);
    on(appendix, &QTableWidget::itemChanged, "field_cell_changed",
       [](QTableWidgetItem* item) { field_cell_changed(item, QStringLiteral("appendix")); });
    auto* delete_appendix = widget<QPushButton>(QStringLiteral("btn_delete_appendix_field"));
    on(appendix, &QTableWidget::itemSelectionChanged, "appendix_selection_changed",
       [delete_appendix] { delete_appendix->setEnabled(true); });

    on(widget<QPushButton>(QStringLiteral("btn_add_title_field")), &QPushButton::clicked,
       "_add_field", [title](bool) { _add_field(title); });
    on(widget<QPushButton>(QStringLiteral("btn_add_appendix_field")), &QPushButton::clicked,
       "_add_field", [appendix](bool) { _add_field(appendix); });
    on(delete_title, &QPushButton::clicked, "_delete_field_clicked",
       [title, delete_title](bool) { _delete_field_clicked(title, delete_title); });
    on(delete_appendix, &QPushButton::clicked, "_delete_field_clicked",
       [appendix, delete_appendix](bool) { _delete_field_clicked(appendix, delete_appendix); });
    delete_title->setEnabled(false);
    delete_appendix->setEnabled(false);
    on(widget<QPushButton>(QStringLiteral("btn_set_default")), &QPushButton::clicked,
       "_set_default_clicked", [](bool) { _set_default_clicked(); });
    on(widget<QPushButton>(QStringLiteral("btn_load_default")), &QPushButton::clicked,
       "_load_default_clicked", [](bool) { _load_default_clicked(); });

    // The built-in names with empty values, put in through refresh_table_fields like any other
    // fields.
    TextFields built_in;
    for (const QString& name : TITLE_FIELDS) {
        built_in.set(name, QString());
    }
    refresh_table_fields(built_in, TITLE_TABLE);
}

}  // namespace qx
