/*
 * Builds one page out of a grid whose rows have cols_ cells: an empty gap column, the table's
 * columns and a gap column at the end. wide_row and table append rows in call order. page() then
 * consumes the grid: grid lines go around the table's columns only, and every row outside the
 * table is spanned across the width. A later call to table() replaces the table bounds recorded by
 * an earlier one.
 */
#include "pdf/table_page.h"

#include <algorithm>

#include "pdf/markup.h"

namespace qx {

QString alert_markup(const QString& markup) {
    return QStringLiteral("<span style=\"color:#c62828\"><b>%1</b></span>").arg(markup);
}

QString good_markup(const QString& markup) {
    return QStringLiteral("<span style=\"color:#1a7f37\"><b>%1</b></span>").arg(markup);
}

// Two columns are added for the gaps. For example, 3 columns give 5 grid columns, and 0 or a
// negative count still gives one table column.
TablePage::TablePage(int columns) : cols_(std::max(1, columns) + 2) {}

void TablePage::wide_row(Cell cell) {
    std::vector<Cell> row(static_cast<std::size_t>(cols_));
    row[0] = std::move(cell);
    grid_.push_back(std::move(row));
}

std::vector<Cell> TablePage::text_row(const QStringList& texts, bool bold,
                                      const std::function<bool(const QString&)>& stands_out) const {
    // The first cell is the left gap, so the texts start in grid column 1.
    std::vector<Cell> row(1);
    for (const QString& text : texts) {
        const QString shown = escape_markup(text);
        // stands_out sees the raw text, before escaping. Red overrides bold, and the heading row
        // passes no test, so it is never red.
        row.push_back({_line_appendix(stands_out && stands_out(text) ? alert_markup(shown)
                                      : bold ? QStringLiteral("<b>%1</b>").arg(shown)
                                             : shown)});
    }
    // Pads the row with empty cells to cols_.
    row.resize(static_cast<std::size_t>(cols_));
    return row;
}

void TablePage::table(const QStringList& columns, const std::vector<QStringList>& rows,
                      const std::function<bool(const QString&)>& stands_out) {
    table_top_ = static_cast<int>(grid_.size());
    grid_.push_back(text_row(columns, true, {}));
    for (const QStringList& row : rows) {
        grid_.push_back(text_row(row, false, stands_out));
    }
    // With no data rows, the bottom equals the heading row.
    table_bottom_ = static_cast<int>(grid_.size()) - 1;
}

Page TablePage::page(int align_to_row) && {
    std::vector<StyleRule> style{
        StyleRule::grid({1, table_top_, cols_ - 2, table_bottom_}, 0.25, QColor(Qt::black)),
        StyleRule::align({0, 0, cols_ - 1, table_bottom_ + align_to_row}, VAlign::Top)};
    for (int row = 0; row < static_cast<int>(grid_.size()); ++row) {
        // Before any table() call, top is 0 and bottom is -1, so every row is spanned.
        if (row < table_top_ || row > table_bottom_) {
            style.push_back(StyleRule::span({0, row, cols_ - 1, row}));
        }
    }
    Page page(std::move(grid_), std::move(style));
    page.text_table = true;
    return page;
}

}  // namespace qx
