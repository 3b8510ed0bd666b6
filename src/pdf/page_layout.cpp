/*
 * Builds a page whose rows all have as many cells as its longest row.
 */
#include "pdf/page_layout.h"

#include <algorithm>

namespace qx {

Page::Page(std::vector<std::vector<Cell>> grid_, std::vector<StyleRule> style_,
           std::vector<std::optional<double>> row_heights_)
    : grid(std::move(grid_)), style(std::move(style_)), row_heights(std::move(row_heights_)) {
    std::size_t cols = 0;
    for (const auto& row : grid) {
        cols = std::max(cols, row.size());
    }
    for (auto& row : grid) {
        row.resize(cols);
    }
    // Extra heights are cut and missing ones become none, leaving one per row.
    row_heights.resize(grid.size());
}

}  // namespace qx
