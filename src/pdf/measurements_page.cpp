/*
 * Builds a chart's cursor measurements page: a heading row with the chart name and span, the
 * measurement table, a note on how the values are taken, and the footer.
 */
#include "pdf/measurements_page.h"

#include "pdf/markup.h"
#include "pdf/table_page.h"

namespace qx {

Page make_measurements_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    // value() throws std::bad_optional_access when the chart has no cursor record.
    const CursorRecord& record = chart.entry.cursors.value();
    const MeasurementTable& table = record.table;
    TablePage page(static_cast<int>(table.columns.size()));
    // The name and the span are escaped, so any &, < or > in them prints as typed.
    page.wide_row({_line1(QStringLiteral("Measurements")),
                   _line2(QStringLiteral("<b>%1</b> \u2014 between cursors A and B")
                              .arg(escape_markup(chart.name))),
                   _line_appendix(escape_markup(table.span))});
    page.table(table.columns, table.rows);
    page.wide_row(
        {_line_appendix(QStringLiteral("Values at A and B are each curve's reading of the sample "
                                       "the cursor stands on (read from the drawn line where it "
                                       "has none); the rate is (B \u2212 A) / \u0394t. Lowest, "
                                       "highest, mean and the time above the threshold cover "
                                       "the readings from A's sample to B's; damaged values are "
                                       "skipped and counted."))});
    page.wide_row({FOOTER(report_data.serial, true)});
    return std::move(page).page(1);
}

}  // namespace qx
