#include "pdf/ht_record_page.h"

#include "pdf/markup.h"
#include "pdf/table_page.h"

namespace qx {

Page make_ht_record_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    const HtRecord& record = chart.entry.ht_check.value();
    TablePage page(static_cast<int>(record.columns.size()));
    page.wide_row(
        {_line1(QStringLiteral("Heat treatment record")),
         _line2(QStringLiteral("<b>%1</b> \u2014 the check of the chart against its procedure: "
                               "<b>%2</b>")
                    .arg(escape_markup(chart.name), escape_markup(record.verdict)))});
    Cell procedure{_line1(QStringLiteral("Procedure"))};
    for (const auto& [name, value] : record.procedure) {
        procedure.push_back(_line_appendix(QStringLiteral("<b>%1</b>").arg(escape_markup(name)) +
                                           SPACE + SPACE + escape_markup(value)));
    }
    page.wide_row(procedure);
    page.wide_row({_line1(QStringLiteral("Results"))});
    page.table(record.columns, record.rows);
    Cell curves{_line1(QStringLiteral("Curves checked"))};
    for (const QString& name : record.curves) {
        curves.push_back(_line_appendix(escape_markup(name)));
    }
    page.wide_row(curves);
    page.wide_row({FOOTER(report_data.serial)});
    return std::move(page).page(2);
}

}  // namespace qx
