#include "pdf/ht_record_page.h"

#include <algorithm>

#include "pdf/markup.h"

namespace qx {

Page make_ht_record_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    const HtRecord& record = chart.entry.ht_check.value();
    const int cols = std::max(1, static_cast<int>(record.columns.size()));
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
        {_line1(QStringLiteral("Heat treatment record")),
         _line2(QStringLiteral("<b>%1</b> \u2014 the check of the chart against its procedure: "
                               "<b>%2</b>")
                    .arg(escape_markup(chart.name), escape_markup(record.verdict)))}));
    Cell procedure{_line1(QStringLiteral("Procedure"))};
    for (const auto& [name, value] : record.procedure) {
        procedure.push_back(_line_appendix(QStringLiteral("<b>%1</b>").arg(escape_markup(name)) +
                                           SPACE + SPACE + escape_markup(value)));
    }
    grid.push_back(wide_row(procedure));
    grid.push_back(wide_row({_line1(QStringLiteral("Results"))}));
    const int table_top = static_cast<int>(grid.size());
    grid.push_back(text_row(record.columns, true));
    for (const QStringList& row : record.rows) {
        grid.push_back(text_row(row, false));
    }
    const int table_bottom = static_cast<int>(grid.size()) - 1;
    Cell curves{_line1(QStringLiteral("Curves checked"))};
    for (const QString& name : record.curves) {
        curves.push_back(_line_appendix(escape_markup(name)));
    }
    grid.push_back(wide_row(curves));
    grid.push_back(wide_row({FOOTER(report_data.serial)}));

    std::vector<StyleRule> style{
        StyleRule::grid({0, table_top, cols - 1, table_bottom}, 0.25, QColor(Qt::black)),
        StyleRule::align({0, 0, cols - 1, table_bottom + 2}, VAlign::Top)};
    for (int row = 0; row < static_cast<int>(grid.size()); ++row) {
        if (row < table_top || row > table_bottom) {
            style.push_back(StyleRule::span({0, row, cols - 1, row}));
        }
    }
    return Page(std::move(grid), std::move(style));
}

}  // namespace qx
