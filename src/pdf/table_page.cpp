#include "pdf/table_page.h"

#include <algorithm>

#include "pdf/markup.h"

namespace qx {

TablePage::TablePage(int columns) : cols_(std::max(1, columns)) {}

void TablePage::wide_row(Cell cell) {
    std::vector<Cell> row(static_cast<std::size_t>(cols_));
    row[0] = std::move(cell);
    grid_.push_back(std::move(row));
}

std::vector<Cell> TablePage::text_row(const QStringList& texts, bool bold) const {
    std::vector<Cell> row;
    for (const QString& text : texts) {
        const QString shown = escape_markup(text);
        row.push_back({_line_appendix(bold ? QStringLiteral("<b>%1</b>").arg(shown) : shown)});
    }
    return row;
}

void TablePage::table(const QStringList& columns, const std::vector<QStringList>& rows) {
    table_top_ = static_cast<int>(grid_.size());
    grid_.push_back(text_row(columns, true));
    for (const QStringList& row : rows) {
        grid_.push_back(text_row(row, false));
    }
    table_bottom_ = static_cast<int>(grid_.size()) - 1;
}

Page TablePage::page(int align_to_row) && {
    std::vector<StyleRule> style{
        StyleRule::grid({0, table_top_, cols_ - 1, table_bottom_}, 0.25, QColor(Qt::black)),
        StyleRule::align({0, 0, cols_ - 1, table_bottom_ + align_to_row}, VAlign::Top)};
    for (int row = 0; row < static_cast<int>(grid_.size()); ++row) {
        if (row < table_top_ || row > table_bottom_) {
            style.push_back(StyleRule::span({0, row, cols_ - 1, row}));
        }
    }
    return Page(std::move(grid_), std::move(style));
}

}  // namespace qx
