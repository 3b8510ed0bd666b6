#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "pdf/templates.h"

namespace qx {

// A page of one table between rows that span its width (headings, notes, the footer), as
// the record pages of a chart are laid out. The table's columns are as wide as their texts
// and the table stands within the headings' bands.
class TablePage {
public:
    explicit TablePage(int columns);
    // A row whose cell spans the page's width.
    void wide_row(Cell cell);
    // The table: a bold heading row, then the rows, with grid lines. A cell whose text
    // `stands_out` is drawn bold and red.
    void table(const QStringList& columns, const std::vector<QStringList>& rows,
               const std::function<bool(const QString&)>& stands_out = {});
    // The page, its cells aligned to the top down to `align_to_row` rows after the table.
    Page page(int align_to_row) &&;

private:
    std::vector<Cell> text_row(const QStringList& texts, bool bold,
                               const std::function<bool(const QString&)>& stands_out) const;

    int cols_;  // the table's columns and the gap at either end
    std::vector<std::vector<Cell>> grid_;
    int table_top_ = 0;
    int table_bottom_ = -1;
};

// Text drawn bold in red, or bold in green, so that a verdict is seen at a glance.
QString alert_markup(const QString& markup);
QString good_markup(const QString& markup);

}  // namespace qx
