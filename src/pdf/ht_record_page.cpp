#include "pdf/ht_record_page.h"

#include "pdf/markup.h"
#include "pdf/table_page.h"
#include "store/local_time.h"

namespace qx {

namespace {

// The chart checked: its name, controller, serial and time range (as the record keeps it;
// a record of an older version keeps none, and its range is told with offsets as well, since
// the report may be made again in another time zone).
QString chart_line(const NamedChart& chart) {
    const ChartEntry& e = chart.entry;
    const std::optional<QString>& range = e.ht_check.value().range;
    return QStringLiteral("<b>%1</b> \u2014 controller %2, serial %3, %4")
        .arg(escape_markup(bidi_isolated(chart.name)), escape_markup(e.controller_id),
             escape_markup(bidi_isolated(e.serial.value_or(QStringLiteral("-")))),
             range ? escape_markup(*range)
                   : QStringLiteral("%1 to %2")
                         .arg(local_time_with_offset(e.chart_dt_start, "%Y-%m-%d %H:%M"),
                              local_time_with_offset(e.chart_dt_end, "%Y-%m-%d %H:%M")));
}

bool failed(const QString& text) {
    return text == QLatin1String("FAIL");
}

}  // namespace

Page make_ht_record_page(const ReportSnapshot& report_data, const NamedChart& chart) {
    const HtRecord& record = chart.entry.ht_check.value();
    const QString verdict = escape_markup(ht_verdict_sentence(record.verdict));
    Paragraph verdict_line =
        _line2(QStringLiteral("Verdict: ") +
               (record.verdict == "PASS" ? good_markup(verdict) : alert_markup(verdict)));
    verdict_line.style.size = TXT_SIZE + 2;
    TablePage page(static_cast<int>(record.columns.size()));
    page.wide_row(
        {_line1(QStringLiteral("Heat treatment record")), verdict_line, _line2(chart_line(chart))});
    Cell procedure{_line1(QStringLiteral("Procedure"))};
    for (const auto& [name, value] : record.procedure) {
        procedure.push_back(_line_appendix(QStringLiteral("<b>%1</b>").arg(escape_markup(name)) +
                                           SPACE + SPACE + escape_markup(value)));
    }
    page.wide_row(procedure);
    page.wide_row({_line1(QStringLiteral("Results"))});
    page.table(record.columns, record.rows, failed);
    Cell curves{_line1(QStringLiteral("Curves checked"))};
    for (const QString& name : record.curves) {
        curves.push_back(_line_appendix(escape_markup(ht_curve_line(name))));
    }
    page.wide_row(curves);
    page.wide_row({FOOTER(report_data.serial, true)});
    return std::move(page).page(2);
}

}  // namespace qx
