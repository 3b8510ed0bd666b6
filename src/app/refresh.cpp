/*
 * Rebuilds the chart view from the working state CURRENT: refresh_chart checks that a master
 * channel, both range ends and a controller are set, reads the curves under a SlowWork bar,
 * dresses and caches them, draws them through CHART_HANDLE, then refreshes the H/T check, cursors,
 * legend and notes before it enables the chart's widgets and offers any slave channels found.
 * refreshing_chart, notes_cut and notes_cut_told are shared by refresh_chart and refresh_notes, so
 * a range with too many notes is told once, after the outermost refresh ends. refresh_list_select
 * holds flag_do_not_refresh, so selecting many items triggers no refresh per item.
 */
#include "app/refresh.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "app/cursors_panel.h"
#include "app/curve_reading.h"
#include "app/globals.h"
#include "app/ht_check_panel.h"
#include "app/progress.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "store/local_time.h"
#include "store/logger.h"

namespace qx {

namespace {

// Thermocouple curves take this style and a thicker line than control channels (1.5 against 1.2);
// control channels keep the default LineStyle.
const LineStyle THERMOCOUPLE_STYLE{0.0, {3, 1, 1, 1}};
constexpr double CONTROL_WIDTH = 1.2;
constexpr double THERMOCOUPLE_WIDTH = 1.5;

// The notes of a range listed and drawn at most: a damaged file may hold millions, and
// each takes a row and a marker.
constexpr int NOTES_MAX_SHOWN = 10000;
// Set while a chart refresh runs, which tells of notes left out once it has ended.
bool refreshing_chart = false;
// The notes cut off, for the message; and the file and range last told of.
std::optional<QString> notes_cut;
// The key "path start end" of the last range told. It is never cleared, so refreshing the same
// range stays silent, while returning to it after another range tells again.
QString notes_cut_told;

// Tells once per file and range that its notes were cut off.
void tell_notes_cut() {
    // Nothing was cut, or this very file and range was already told: the pending key is dropped so
    // that no later call tells it.
    if (!notes_cut || *notes_cut == notes_cut_told) {
        notes_cut.reset();
        return;
    }
    // The key moves into notes_cut_told and notes_cut is emptied in one step, before the message
    // is shown.
    notes_cut_told = *std::exchange(notes_cut, std::nullopt);
    InfoMessage(QStringLiteral("This range holds more than %1 notes: the first %1 are listed "
                               "and drawn. Choose a shorter range to see the others.")
                    .arg(NOTES_MAX_SHOWN));
}

// An empty text counts as unset, so an empty master channel stops the refresh just as an absent
// one does.
bool missing(const std::optional<QString>& text) {
    return !text || text->isEmpty();
}
// 0.0 counts as an unset time; a stored chart's absent range end is 0.0.
bool missing(const std::optional<double>& ts) {
    return !ts || *ts == 0.0;
}

// Names absent from the table are skipped, so the result may be shorter than `names`; its order
// follows `names`. For example, {"A", "X"} with only "A" in the table gives one index.
std::vector<int> channel_indexes(const QStringList& names, const OrderedMap<QString, int>& table) {
    std::vector<int> ids;
    for (const QString& name : names) {
        if (const int* id = table.get(name)) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// The master comes first when set, then the slaves in list order; with no master only the slaves
// are returned.
QStringList control_channels() {
    QStringList names;
    if (CURRENT.chart.master_channel) {
        names << *CURRENT.chart.master_channel;
    }
    return names + CURRENT.chart.slave_channels;
}

// Step 8: label, colour, width and style of each series.
void dress_curves(CurveMap& series, const OrderedMap<QString, QString>& channel_names) {
    // For each series, the label is the legend's non-empty custom label, else the file's channel
    // name (shortened), else the sid; the colour is the custom one if non-empty, else the chart's
    // default for its channel_db_id.
    const CustomLegend& legend = CURRENT.chart.chart_custom_legend;
    for (auto& [sid, curve] : series) {
        const LegendEntry* custom = legend.get(sid);
        const QString* channel_name = channel_names.get(sid);
        if (custom && !custom->curr_label.isEmpty()) {
            curve.label = custom->curr_label;
        } else if (channel_name) {
            // A damaged file may name a channel with a megabyte of text, which every redraw
            // and chart image would measure: the longest name a report takes is kept.
            curve.label = shorten_text(*channel_name, NAME_LIMIT, NAME_LIMIT);
        } else {
            curve.label = sid;
        }
        curve.color = custom && !custom->color.isEmpty()
                          ? custom->color
                          : LineChart::get_default_color(curve.channel_db_id);
        // A series named in CH_IDS is a control channel and is drawn solid and thinner; every
        // other series is drawn as a thermocouple.
        const bool control = CH_IDS.contains(sid);
        curve.thick = control ? CONTROL_WIDTH : THERMOCOUPLE_WIDTH;
        curve.style = control ? LineStyle{} : THERMOCOUPLE_STYLE;
    }
}

// The file's channel names for the range, keyed by curve sid; rows whose channel index has no sid,
// or whose name is empty, are skipped.
OrderedMap<QString, QString> channel_names_in_range(double start, double end) {
    OrderedMap<QString, QString> names;
    for (const Record& row :
         query_channel_names(*db_controller_data, current_scope(), start, end)) {
        const QString name = to_text(row[QStringLiteral("name")]);
        auto sid = ID_TO_NAME(CH_IDS, to_int(row[QStringLiteral("channel")]));
        if (sid && !name.isEmpty()) {
            names.set(*sid, name);
        }
    }
    return names;
}

// The interval is measured between the first two major x ticks and the step between the first two
// y ticks.
void write_grid_size_label() {
    auto* label = widget<QLabel>(QStringLiteral("label_grid_size"));
    const std::vector<double> xticks = CHART_HANDLE->major_xtick_day_numbers();
    const std::vector<double> yticks = CHART_HANDLE->ytick_values();
    if (xticks.size() < 2 || yticks.size() < 2) {
        label->setText(QString());  // an empty chart has no grid to describe
        return;
    }
    const std::int64_t interval =
        ChartTime::from_day_number(xticks[1]).us - ChartTime::from_day_number(xticks[0]).us;
    label->setText(grid_size_text(interval, yticks[1] - yticks[0]));
    label->adjustSize();
}

void enable_chart_widgets() {
    widget<QPushButton>(QStringLiteral("btn_add_chart_to_report"))->setEnabled(true);
    widget<QTableWidget>(QStringLiteral("table_legend"))->setEnabled(true);
    widget<QTableWidget>(QStringLiteral("table_notes"))->setEnabled(true);
    widget<QCheckBox>(QStringLiteral("check_display_notes"))->setEnabled(true);
    widget<QPushButton>(QStringLiteral("btn_export_csv"))->setEnabled(true);
}

// Used when a refresh throws: the chart, the point cache and the chart's widgets are emptied
// together.
void clear_chart_view() {
    CHART_HANDLE->clear();
    CURRENT_POINTS_CACHE.clear();
    disable_chart_widgets();
    refresh_ht_check();
    refresh_cursors();
}

// Proposes "Main chart" only for the report's first chart and only when the field is empty; a
// typed name is kept unless `clear_chart_name`.
void propose_chart_name(bool clear_chart_name) {
    auto* name = widget<QLineEdit>(QStringLiteral("lineedit_chart_name"));
    if (clear_chart_name) {
        name->clear();
    }
    if (REPORT_SNAPSHOT.chart_count() == 0 && name->text().isEmpty()) {
        name->setText(QStringLiteral("Main chart"));
    }
}

// With flag_no_prompt_slaves the slaves are added without asking. Adding selects them with
// refreshes held back, then draws once; that nested refresh_chart has slave_search false, so it
// does not offer slaves again.
void offer_slaves(const QStringList& names) {
    if (names.isEmpty()) {
        return;
    }
    const bool add =
        CURRENT.flag_no_prompt_slaves ||
        InfoMessage(QStringLiteral("The following slave channels were identified for this master "
                                   "channel/cycle:\n%1\n\nAdd them automatically?")
                        .arg(names.join(QStringLiteral(", "))),
                    true)
            .accepted;
    if (add) {
        refresh_list_select(names, QStringLiteral("list_select_slave_ch"));
        refresh_chart();
    }
}

}  // namespace

// The legend and notes tables are emptied as well as disabled, so no row of an earlier chart is
// left to be read into a report entry.
void disable_chart_widgets() {
    for (const char* name : {"btn_add_chart_to_report", "btn_export_csv"}) {
        widget<QPushButton>(QString::fromLatin1(name))->setEnabled(false);
    }
    for (const char* name : {"table_legend", "table_notes"}) {
        auto* table = widget<QTableWidget>(QString::fromLatin1(name));
        table->setRowCount(0);
        table->setEnabled(false);
    }
    widget<QCheckBox>(QStringLiteral("check_display_notes"))->setEnabled(false);
    widget<QLabel>(QStringLiteral("label_grid_size"))->setText(QString());
}

// Without a combined database the default scope; otherwise the controller id, parentheses
// stripped, as a decimal IP. An unset id passes an empty string.
ControllerScope current_scope() {
    if (!CURRENT.flag_multi_db) {
        return ControllerScope{};
    }
    return ControllerScope{
        true, ip_to_decimal(strip_parentheses(CURRENT.controller_id.value_or(QString())))};
}

// For example, 90 s gives days 0, hours 0, minutes 1, seconds 30: " 1 minute" becomes " ≈ 1
// minute". 150 s gives " 2 minutes", its seconds dropped. 30 s gives " < 1 minute", and 90,000 s
// gives " 1 day, 1 hour".
QString grid_size_text(std::int64_t interval_us, double temperature_step) {
    // Integer division drops any part of a second.
    const std::int64_t total = interval_us / ChartTime::US_PER_SECOND;
    const std::int64_t days = total / 86400;
    const std::int64_t hours = total % 86400 / 3600;
    const std::int64_t minutes = total % 3600 / 60;
    const std::int64_t seconds = total % 60;
    auto plural = [](std::int64_t n, const char* one, const char* many) {
        return QString::fromLatin1(n == 1 ? one : many);
    };
    QString interval;
    if (days != 0) {
        interval += QStringLiteral(" %1 %2,").arg(days).arg(plural(days, "day", "days"));
    }
    if (hours != 0) {
        interval += QStringLiteral(" %1 %2").arg(hours).arg(plural(hours, "hour", "hours"));
    }
    if (minutes != 0) {
        interval += QStringLiteral(" %1 %2").arg(minutes).arg(plural(minutes, "minute", "minutes"));
    }
    if (minutes == 1 && seconds != 0) {
        interval.replace(QStringLiteral(" 1 minute"), QStringLiteral(" \u2248 1 minute"));
    } else if (days == 0 && hours == 0 && minutes == 0) {
        interval += QStringLiteral(" < 1 minute");
    }
    // Truncated toward zero: a step of 4.9 shows 4.
    const auto step = static_cast<std::int64_t>(std::trunc(temperature_step));
    return QStringLiteral("Grid size:  Interval %1  |  Temperature  %2 \u00b0F")
        .arg(interval)
        .arg(step);
}

// Items that are not integers are skipped and a repeated sid is kept once. Sorting by length first
// puts "S2" before "S10", where plain text order would not.
QStringList slave_names_from_indexes(const QStringList& indexes) {
    QStringList names;
    for (const QString& item : indexes) {
        bool ok = false;
        const int index = item.toInt(&ok);
        if (!ok) {
            continue;
        }
        if (auto sid = ID_TO_NAME(CH_IDS, index)) {
            if (!names.contains(*sid)) {
                names << *sid;
            }
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

void refresh_chart(bool slave_search, bool clear_chart_name) {
    // Set while a list's selection or a stored chart is being applied; the caller draws once when
    // it is done.
    if (CURRENT.flag_do_not_refresh) {
        debug(QStringLiteral("skip refresh"));
        return;
    }
    const ChartParams& chart = CURRENT.chart;
    // With a filter missing, only the chart, H/T check and cursors are cleared; the legend and
    // notes tables keep their rows.
    if (missing(chart.master_channel) || missing(chart.chart_dt_end) ||
        missing(chart.chart_dt_start)) {
        debug(QStringLiteral("not enough filters"));
        if (CHART_HANDLE) {
            CHART_HANDLE->clear();
            refresh_ht_check();
            refresh_cursors();
        }
        return;
    }
    if (!db_controller_data) {
        debug(QStringLiteral("no controller chosen"));
        if (CHART_HANDLE) {
            CHART_HANDLE->clear();
            refresh_ht_check();
            refresh_cursors();
        }
        return;
    }
    debug(QStringLiteral("refreshing chart"));
    // A refresh_chart run from within this one (through offer_slaves) sees refreshing_chart set
    // and leaves the notes message to this call.
    const bool outermost = !refreshing_chart;
    FlagScope refreshing(refreshing_chart, true);
    BusyCursor busy;
    const double start = *chart.chart_dt_start;
    const double end = *chart.chart_dt_end;
    const std::vector<int> control_ids = channel_indexes(control_channels(), CH_IDS);
    const std::vector<int> tc_ids = channel_indexes(chart.thermocouples, TC_IDS);

    // A long range takes seconds: the progress bar shows after half a second. Reading is
    // most of the work; drawing the rest.
    constexpr int READ_STEPS = 80;
    // 80 steps for reading, one after drawing and one spare, so the bar stays below 100 until
    // finish() closes it.
    SlowWork work(QStringLiteral("Drawing the chart"), READ_STEPS + 2);
    std::set<QString> found_slaves;
    try {
        CurveMap series = read_chart_curves(*db_controller_data, control_ids, tc_ids, start, end,
                                            slave_search, found_slaves, work, READ_STEPS);
        dress_curves(series, channel_names_in_range(start, end));
        CURRENT_POINTS_CACHE = std::move(series);

        // Drawn once, when the notes are in (a long range takes a second to draw).
        CHART_HANDLE->update_curves(
            CURRENT_POINTS_CACHE, zoom_of(chart.applied_zoom),
            CURRENT.settings.enable ? CURRENT.settings.values : Preferences{}, false);
        work.step();
        refresh_ht_check();
        refresh_cursors();
        refresh_table_legend();
        refresh_notes();
    } catch (...) {
        // The working state already holds the new range or curves: no chart drawn for
        // others stays on screen to be added to the report or exported under them.
        clear_chart_view();
        throw;
    }
    enable_chart_widgets();
    propose_chart_name(clear_chart_name);
    write_grid_size_label();
    // The bar is closed and the busy cursor released before the slave prompt can open.
    work.finish();
    busy.release();

    // found_slaves is a std::set, so the indexes arrive unique and in text order;
    // slave_names_from_indexes orders them anew.
    QStringList items;
    for (const QString& item : found_slaves) {
        items << item;
    }
    offer_slaves(slave_names_from_indexes(items));
    if (outermost) {
        tell_notes_cut();
    }
}

void refresh_table_legend() {
    auto* table = widget<QTableWidget>(QStringLiteral("table_legend"));
    table->clearContents();
    // Rows follow the order of curve_handles; both cells carry the sid and label, and the colour
    // cell is also marked as the colour picker.
    table->setRowCount(static_cast<int>(CHART_HANDLE->curve_handles.size()));
    int row = 0;
    for (const auto& [sid, handle] : CHART_HANDLE->curve_handles) {
        QVariantMap data{{QStringLiteral("curr_label"), handle.curr_label},
                         {QStringLiteral("sid"), sid}};
        QVariantMap color_data = data;
        color_data.insert(QStringLiteral("color_picker"), true);
        table->setItem(
            row, 0,
            new TableWidgetCell(QString(), color_data, true, CHART_HANDLE->curve_color(sid)));
        table->setItem(row, 1, new TableWidgetCell(handle.curr_label, data));
        ++row;
    }
}

void refresh_notes() {
    const ChartParams& chart = CURRENT.chart;
    Rows notes;
    // Dropped first, so a cut left from an earlier range is not told after this one.
    notes_cut.reset();
    if (db_controller_data && chart.chart_dt_start && chart.chart_dt_end) {
        notes = query_notes(*db_controller_data, current_scope(),
                            channel_indexes(control_channels(), CH_IDS), *chart.chart_dt_start,
                            *chart.chart_dt_end, NOTES_MAX_SHOWN + 1);
        if (notes.size() > std::size_t(NOTES_MAX_SHOWN)) {
            notes.resize(NOTES_MAX_SHOWN);
            // Both ends are written with 17 significant digits, so two ranges that differ in any
            // bit of their doubles give different keys.
            notes_cut = QStringLiteral("%1 %2 %3")
                            .arg(db_controller_data->path(),
                                 QString::number(*chart.chart_dt_start, 'g', 17),
                                 QString::number(*chart.chart_dt_end, 'g', 17));
        }
    }
    auto* table = widget<QTableWidget>(QStringLiteral("table_notes"));
    CHART_HANDLE->clear_texts();
    // A note whose time or temperature is damaged cannot be placed; it stays in the file.
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [](const Record& note) {
                                   const auto time = finite_number(note[QStringLiteral("time")]);
                                   return !time || !valid_reading_time(*time) ||
                                          !finite_number(note[QStringLiteral("value")]);
                               }),
                notes.end());
    table->setRowCount(static_cast<int>(notes.size()));
    int number = 0;
    for (const Record& note : notes) {
        ++number;
        QVariantMap data;
        // 64-bit integers are stored as qlonglong, doubles as double, any other value as text.
        for (const auto& [column, value] : note.columns()) {
            if (std::holds_alternative<std::int64_t>(value)) {
                data.insert(column, static_cast<qlonglong>(std::get<std::int64_t>(value)));
            } else if (std::holds_alternative<double>(value)) {
                data.insert(column, std::get<double>(value));
            } else {
                data.insert(column, to_text(value));
            }
        }
        const QString label = to_text(note[QStringLiteral("label")]);
        // Notes are numbered from 1, the number their markers carry; notes_of_table takes this
        // column as each note's key.
        table->setItem(number - 1, 0, new TableWidgetCell(QString::number(number), {}, true));
        table->setItem(number - 1, 1, new TableWidgetCell(label, data));
        CHART_HANDLE->draw_note(to_int(note[QStringLiteral("id")]), number, label,
                                {get_localdt_from_ts(to_double(note[QStringLiteral("time")])),
                                 to_double(note[QStringLiteral("value")])},
                                chart.show_notes_txt, QColor(191, 191, 0), false, false);
    }
    // Redrawn once, after every marker has been placed.
    CHART_HANDLE->redraw();
    if (!refreshing_chart) {
        tell_notes_cut();
    }
}

// Names missing from the list are ignored and items are matched on their exact text; without
// `clear`, items already selected stay selected.
void refresh_list_select(const QStringList& names, const QString& list_name, bool clear) {
    auto* list = widget<QListWidget>(list_name);
    FlagScope hold(CURRENT.flag_do_not_refresh, true);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (clear) {
            item->setSelected(false);
        }
        if (names.contains(item->text())) {
            item->setSelected(true);
        }
    }
}

}  // namespace qx
