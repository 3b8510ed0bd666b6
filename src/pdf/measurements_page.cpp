#include "pdf/measurements_page.h"

#include <algorithm>

#include "pdf/markup.h"

namespace qx {

Page make_measurements_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    const CursorRecord& record = chart.entry.cursors.value();
    const MeasurementTable& table = record.table;
    const int cols = std::max(1, static_cast<int>(table.columns.size()));
    auto wide_row = [cols](Cell cell) {
        std::vector<Cell> row(static_cast<std::size_t>(cols));
        row[0] = std::move(cell);
        return row;
    };
    auto text_row = [](const QStringList& texts, bool bold) {
        std::vector<Cell> row;
        for (const QString& text : texts) {
            const QString shown = escape_markup(text);
            row.push_back({_line_appendix(bold ? QStringLiteral("<b>%1</b>").arg(shown) : shown)});
        }
        return row;
    };

    std::vector<std::vector<Cell>> grid;
    grid.push_back(wide_row(
        {_line1(QStringLiteral("Measurements")),
         _line2(QStringLiteral("<b>%1</b> \u2014 between cursors A and B")
                    .arg(escape_markup(chart.name))),
         _line_appendix(escape_markup(table.span))}));
    const int table_top = static_cast<int>(grid.size());
    grid.push_back(text_row(table.columns, true));
    for (const QStringList& row : table.rows) {
        grid.push_back(text_row(row, false));
    }
    const int table_bottom = static_cast<int>(grid.size()) - 1;
    grid.push_back(wide_row(
        {_line_appendix(QStringLiteral("Values at A and B are read from the drawn line; the "
                                       "rate is (B \u2212 A) / \u0394t. Lowest, highest, mean "
                                       "and the time above the threshold cover the readings "
                                       "from A to B; damaged values are skipped and counted."))}));
    grid.push_back(wide_row({FOOTER(report_data.serial)}));

    std::vector<StyleRule> style{
        StyleRule::grid({0, table_top, cols - 1, table_bottom}, 0.25, QColor(Qt::black)),
        StyleRule::align({0, 0, cols - 1, table_bottom + 1}, VAlign::Top)};
    for (int row = 0; row < static_cast<int>(grid.size()); ++row) {
        if (row < table_top || row > table_bottom) {
            style.push_back(StyleRule::span({0, row, cols - 1, row}));
        }
    }
    return Page(std::move(grid), std::move(style));
}

}  // namespace qx
