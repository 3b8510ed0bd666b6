#include "app/report_charts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "app/certificates.h"
#include "app/channel_selection.h"
#include "app/cursors_panel.h"
#include "app/curve_reading.h"
#include "app/globals.h"
#include "app/ht_check_panel.h"
#include "app/progress.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "store/local_time.h"
#include "store/logger.h"

namespace qx {

namespace {

const QString MULTI_DB_KEY = QStringLiteral("flag_multi_db");

QListWidget* chart_list() {
    return widget<QListWidget>(QStringLiteral("list_report_charts"));
}
QLineEdit* chart_name_field() {
    return widget<QLineEdit>(QStringLiteral("lineedit_chart_name"));
}

void enable_item_buttons(bool enabled) {
    widget<QPushButton>(QStringLiteral("btn_discard_chart"))->setEnabled(enabled);
    widget<QPushButton>(QStringLiteral("btn_preview_chart"))->setEnabled(enabled);
}

// The name of the list's current chart; none without a current item.
std::optional<QString> current_chart_name() {
    const QListWidgetItem* item = chart_list()->currentItem();
    if (!item) {
        return std::nullopt;
    }
    return item->data(Qt::UserRole).toString();
}

const ChartEntry& entry_named(const QString& name) {
    const ChartEntry* entry = REPORT_SNAPSHOT.charts.get(name);
    if (!entry) {
        throw std::runtime_error(
            QStringLiteral("the report has no chart \"%1\"").arg(name).toStdString());
    }
    return *entry;
}

// The notes of the chart as the report takes them: a note longer than a report's value
// (another program's, or pasted) is cut to it, with "…" at its end. The report prints the
// first few hundred characters of all notes, so its pages are the same as with the whole
// text, and the chart is not refused for a note the user may not be able to shorten.
OrderedMap<QString, QString> notes_of_table() {
    OrderedMap<QString, QString> notes;
    auto* table = widget<QTableWidget>(QStringLiteral("table_notes"));
    for (int row = 0; row < table->rowCount(); ++row) {
        notes.set(texter(table->item(row, 0)),
                  shorten_text(texter(table->item(row, 1)), VALUE_LIMIT,
                               std::numeric_limits<int>::max()));
    }
    return notes;
}

// Why a stored report could not read the chart back (a note or label of the controller
// file or the legend beyond what the reader takes): none when it can. A chart the reader
// refuses would make the draft, the history record and the PDF's report unreadable.
std::optional<QString> unreadable(const QString& name, const ChartEntry& entry) {
    try {
        ReportSnapshot back;
        read_snapshot_document(chart_document(name, entry), back);
    } catch (const SnapshotError& e) {
        return QString::fromUtf8(e.what());
    }
    // Nor may the report with it hold more than is read back.
    ReportSnapshot with = REPORT_SNAPSHOT;
    with.store_chart(name, entry);
    return too_many_values(with);
}

// The chart as it is now, with both images made from the screen's chart.
ChartEntry entry_of_workspace() {
    const ChartParams& chart = CURRENT.chart;
    ChartEntry entry;
    entry.master_channel = chart.master_channel.value_or(QString());
    entry.slave_channels = chart.slave_channels;
    entry.thermocouples = chart.thermocouples;
    entry.chart_dt_start = chart.chart_dt_start.value_or(0.0);
    entry.chart_dt_end = chart.chart_dt_end.value_or(0.0);
    entry.chart_custom_legend = chart.chart_custom_legend;
    entry.show_notes_txt = chart.show_notes_txt;
    entry.applied_zoom = chart.applied_zoom;
    entry.serial = CURRENT.serial;
    entry.controller_id = CURRENT.controller_id.value_or(QString());
    entry.flag_multi_db = CURRENT.flag_multi_db;
    entry.label_grid_size_txt = widget<QLabel>(QStringLiteral("label_grid_size"))->text();
    entry.chart_img = CHART_HANDLE->get_chart_image();
    entry.chart_img_zoom_rect =
        zoom_of(chart.applied_zoom)
            ? std::optional<ChartImage>(CHART_HANDLE->get_chart_image({45, 30}, 350, true, true))
            : std::optional<ChartImage>();
    entry.notes = notes_of_table();
    entry.ht_check = ht_record_now();
    entry.cursors = cursor_record_now();
    // The chart on screen was drawn by the last read of readings.
    entry.readings_to_row_id = readings_to_row_id();
    return entry;
}

// The curves a chart entry shows.
QStringList curves_of(const ChartEntry& entry) {
    return QStringList{entry.master_channel} + entry.slave_channels + entry.thermocouples;
}

bool needs_new_legend(const ChartEntry& entry, const CustomLegend& legend) {
    const QStringList shown = curves_of(entry);
    for (const auto& [sid, wanted] : legend) {
        if (!shown.contains(sid)) {
            continue;
        }
        const LegendEntry* own = entry.chart_custom_legend.get(sid);
        if (!own || own->color != wanted.color || own->curr_label != wanted.curr_label) {
            return true;
        }
    }
    return false;
}

void select_controller(const ChartEntry& entry) {
    auto* combo = widget<QComboBox>(QStringLiteral("combo_controller_id"));
    if (combo->findText(entry.controller_id) < 0) {
        combo->addItem(entry.controller_id,
                       QVariantMap{{MULTI_DB_KEY, entry.flag_multi_db.value_or(false)}});
    }
    combo->setCurrentText(entry.controller_id);
}

void set_edit(const char* name, double ts) {
    widget<QDateTimeEdit>(QString::fromLatin1(name))
        ->setDateTime(get_localdt_from_ts(ts).to_qdatetime());
}

// Puts a stored chart's parameters into the workspace with every refresh held back, so that
// none of the handlers' own resets (slave prompt, newest cycle, legend, zoom) takes place.
void apply_entry(const ChartEntry& entry) {
    set_filter({"chart", "applied_zoom"}, zoom_of(entry.applied_zoom));
    widget<QComboBox>(QStringLiteral("combo_master_ch"))->setCurrentText(entry.master_channel);
    refresh_list_select(entry.slave_channels, QStringLiteral("list_select_slave_ch"), true);
    refresh_list_select(entry.thermocouples, QStringLiteral("list_select_tc"), true);
    set_filter({"chart", "chart_custom_legend"}, entry.chart_custom_legend);
    set_edit("dt_start", entry.chart_dt_start);
    set_edit("dt_end", entry.chart_dt_end);
    // The edits show wall-clock times; the range is the stored one, exactly.
    set_filter({"chart", "chart_dt_start"}, entry.chart_dt_start);
    set_filter({"chart", "chart_dt_end"}, entry.chart_dt_end);
    select_controller(entry);
    restore_ht_check(entry.ht_check);
}

// A check stored without its procedure's values cannot be made again as it was: carrying a
// legend to its chart keeps it as stored, rather than redo it under the panel's procedure
// and change its verdict unseen.
void keep_check_of_unknown_procedure(const QString& name, ChartEntry& entry) {
    const ChartEntry* stored = REPORT_SNAPSHOT.charts.get(name);
    if (stored && stored->ht_check && !stored->ht_check->procedure_values) {
        entry.ht_check = stored->ht_check;
    }
}

bool chart_has_curves() {
    return CHART_HANDLE && !CHART_HANDLE->curve_handles.empty();
}

// Restores the chart of the list's row, gives it the new legend and stores it again. The
// first step that fails ends it, so that no other chart is ever stored under its name.
std::optional<QString> carry_legend(int row, const QString& name, const CustomLegend& wanted) {
    if (auto why = failure_of([row] { chart_list()->setCurrentRow(row); })) {
        return why;
    }
    if (chart_name_field()->text() != name) {
        return QStringLiteral("it could not be shown");
    }
    auto redraw = [&wanted] {
        CustomLegend merged = CURRENT.chart.chart_custom_legend;
        for (const auto& [sid, value] : wanted) {
            merged.set(sid, value);
        }
        set_filter({"chart", "chart_custom_legend"}, merged);
        refresh_chart();
    };
    if (auto why = failure_of(redraw)) {
        return why;
    }
    if (!chart_has_curves()) {
        return QStringLiteral("its time range holds no readings");
    }
    return failure_of([] {
        FlagScope again(CURRENT.flag_new_legend_existing_chart, true);
        _add_chart_clicked();
    });
}

void tell_carried_legend(const QStringList& updated, const QStringList& failed) {
    QStringList parts;
    if (!updated.isEmpty()) {
        parts << QStringLiteral(
                     "As a result of your legend changes, the following chart(s) were "
                     "also updated:\n%1")
                     .arg(updated.join(QStringLiteral(", ")));
    }
    if (!failed.isEmpty()) {
        parts << QStringLiteral(
                     "The following chart(s) could not be updated and keep their "
                     "former legend:\n%1")
                     .arg(failed.join(QLatin1Char('\n')));
    }
    if (!parts.isEmpty()) {
        InfoMessage(parts.join(QStringLiteral("\n\n")));
    }
}

}  // namespace

void show_chart_count() {
    widget<QLabel>(QStringLiteral("label_chart_qty"))
        ->setText(QStringLiteral("%1 charts added.").arg(REPORT_SNAPSHOT.chart_count()));
}

void _add_chart_clicked() {
    const QString name = chart_name_field()->text();
    if (name.isEmpty()) {
        InfoMessage(QStringLiteral("Enter a chart name!"));
        return;
    }
    if (const auto refusal = too_long(name, NAME_LIMIT, QStringLiteral("chart name"))) {
        InfoMessage(*refusal + QStringLiteral(" Please shorten it."));
        return;
    }
    // A chart without readings has no image to show in the report.
    if (!chart_has_curves()) {
        InfoMessage(QStringLiteral("There are no readings in this time range to add as a chart."));
        return;
    }
    const bool propagating = CURRENT.flag_new_legend_existing_chart;
    if (!propagating && REPORT_SNAPSHOT.charts.contains(name) &&
        !InfoMessage(QStringLiteral("Replace chart \"%1\"?").arg(name), true).accepted) {
        return;
    }
    BusyCursor busy;
    ChartEntry entry = entry_of_workspace();
    if (propagating) {
        keep_check_of_unknown_procedure(name, entry);
    }
    if (const std::optional<QString> reason = unreadable(name, entry)) {
        busy.release();
        InfoMessage(QStringLiteral("The chart cannot be added to the report: %1.").arg(*reason));
        return;
    }
    REPORT_SNAPSHOT.store_chart(name, std::move(entry));
    refresh_list_report_charts();
    chart_list()->setEnabled(true);
    refresh_autocert();
    chart_name_field()->clear();
    show_chart_count();
    if (!propagating) {
        refresh_existing_charts_legend(CURRENT.chart.chart_custom_legend, name);
    }
}

void refresh_existing_charts_legend(const CustomLegend& new_chart_custom_legend,
                                    const QString& just_added_name) {
    // A copy: restoring a chart replaces the working state's legend, which callers pass.
    const CustomLegend wanted = new_chart_custom_legend;
    QStringList updated;
    QStringList failed;
    const std::vector<QString> names = REPORT_SNAPSHOT.charts.keys();
    // Each chart is drawn again with its images: many take seconds.
    SlowWork work(QStringLiteral("Carrying the legend to the report's charts"),
                  static_cast<int>(names.size()));
    for (std::size_t row = 0; row < names.size(); ++row) {
        work.waiting(0);  // the bar after its delay, and the window kept painted
        work.step();
        const QString& name = names[row];
        const ChartEntry* entry = REPORT_SNAPSHOT.charts.get(name);
        if (name == just_added_name || !entry || !needs_new_legend(*entry, wanted)) {
            continue;
        }
        debug(QStringLiteral("updating the legend of chart \"%1\"").arg(log_excerpt(name)));
        const ChartEntry before = *entry;
        const std::optional<QString> why = carry_legend(static_cast<int>(row), name, wanted);
        const ChartEntry* after = REPORT_SNAPSHOT.charts.get(name);
        if (after && !(*after == before)) {
            updated << name;
        } else {
            failed << QStringLiteral("%1: %2").arg(name,
                                                   why.value_or(QStringLiteral("not stored")));
        }
    }
    work.finish();
    if (!failed.isEmpty()) {
        // As after a propagation that stored every chart: no chart chosen, no name proposed.
        refresh_list_report_charts();
        chart_name_field()->clear();
    }
    tell_carried_legend(updated, failed);
}

void refresh_list_report_charts() {
    QListWidget* list = chart_list();
    list->clear();
    for (const auto& [name, entry] : REPORT_SNAPSHOT.charts) {
        auto* item = new QListWidgetItem(name, list);
        item->setData(Qt::UserRole, name);
    }
}

void _restore_chart() {
    const std::optional<QString> name = current_chart_name();
    if (!name) {
        enable_item_buttons(false);
        return;
    }
    const ChartEntry entry = entry_named(*name);
    debug(QStringLiteral("restoring chart \"%1\"").arg(log_excerpt(*name)));
    check_controller_can_open(entry.controller_id, entry.flag_multi_db.value_or(false));
    // A step that fails leaves no cycle of the controller shown before to be drawn from the
    // restored one, nor the chart's name to store another chart under.
    auto undo = [] {
        forget_cycles();
        chart_name_field()->clear();
        enable_item_buttons(false);
    };
    try {
        {
            FlagScope hold(CURRENT.flag_do_not_refresh, true);
            apply_entry(entry);
            restore_cursors(entry.cursors);
            CURRENT.flag_do_not_refresh = false;
        }
        // The controller's own handler failed (its message follows): the restore ends.
        if (failure_pending()) {
            undo();
            return;
        }
        refresh_chart();
        chart_name_field()->setText(*name);
        enable_item_buttons(true);
        show_cycles_of_restored_chart();
    } catch (...) {
        undo();
        throw;
    }
}

void _report_chart_clicked(QListWidgetItem* item) {
    if (item && item->isSelected()) {
        _restore_chart();
    }
}

void _discard_chart_clicked() {
    const std::optional<QString> name = current_chart_name();
    if (!name) {
        return;
    }
    if (!InfoMessage(QStringLiteral("Delete chart %1?").arg(*name), true).accepted) {
        return;
    }
    InfoMessage(QStringLiteral("Chart deleted."));
    REPORT_SNAPSHOT.remove_chart(*name);
    refresh_list_report_charts();
    enable_item_buttons(false);
    refresh_autocert();
    show_chart_count();
}

void _preview_chart_clicked() {
    const std::optional<QString> name = current_chart_name();
    if (!name) {
        return;
    }
    InfoMessage(QStringLiteral("Chart Preview: \n%1").arg(*name), false, false,
                image_bytes(entry_named(*name).chart_img));
}

void setup_report_charts() {
    on(widget<QPushButton>(QStringLiteral("btn_add_chart_to_report")), &QPushButton::clicked,
       "_add_chart_clicked", [](bool) { _add_chart_clicked(); });
    QListWidget* list = chart_list();
    list->clear();
    on(list, &QListWidget::currentItemChanged, "_restore_chart",
       [](QListWidgetItem*, QListWidgetItem*) { _restore_chart(); });
    on(list, &QListWidget::itemClicked, "_report_chart_clicked",
       [](QListWidgetItem* item) { _report_chart_clicked(item); });
    on(widget<QPushButton>(QStringLiteral("btn_discard_chart")), &QPushButton::clicked,
       "_discard_chart_clicked", [](bool) { _discard_chart_clicked(); });
    on(widget<QPushButton>(QStringLiteral("btn_preview_chart")), &QPushButton::clicked,
       "_preview_chart_clicked", [](bool) { _preview_chart_clicked(); });
}

}  // namespace qx
