#pragma once

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include "report/report_snapshot.h"

namespace qx {

// The built-in title field names, in the order the title table starts with.
extern const QStringList TITLE_FIELDS;

// A table's field rows (below its header row) as (name, value) texts, a missing cell
// reading as the empty text; and the same as fields, a repeated name keeping its first place.
FieldRows rows_of_table(const QString& table_id);
TextFields fields_of_table(const QString& table_id);
// Replaces a table's field rows by the given fields.
void refresh_table_fields(const TextFields& fields, const QString& table_id);

void _add_field(QTableWidget* table_widget);
void _delete_field_clicked(QTableWidget* table_widget, QPushButton* btn);
void _set_default_clicked();
void _load_default_clicked();

}  // namespace qx
