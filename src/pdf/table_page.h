#pragma once

#include <QStringList>
#include <vector>

#include "pdf/templates.h"

namespace qx {

// A page of one table between rows that span its width (headings, notes, the footer), as
// the record pages of a chart are laid out.
class TablePage {
public:
    explicit TablePage(int columns);
    // A row whose cell spans the page's width.
    void wide_row(Cell cell);
    // The table: a bold heading row, then the rows, with grid lines.
    void table(const QStringList& columns, const std::vector<QStringList>& rows);
    // The page, its cells aligned to the top down to `align_to_row` rows after the table.
    Page page(int align_to_row) &&;

private:
    std::vector<Cell> text_row(const QStringList& texts, bool bold) const;

    int cols_;
    std::vector<std::vector<Cell>> grid_;
    int table_top_ = 0;
    int table_bottom_ = -1;
};

}  // namespace qx
