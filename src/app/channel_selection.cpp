#include "app/channel_selection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "app/curve_reading.h"
#include "app/ht_check_panel.h"
#include "app/progress.h"
#include "app/refresh.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "chart/line_chart.h"
#include "report/report_snapshot.h"
#include "store/kept_summaries.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

const char* const DT_FORMAT = "%d %b %H:%M";
const QString MULTI_DB_KEY = QStringLiteral("flag_multi_db");
const QString COMBINED_ENTRY = QStringLiteral("quellixdb");
bool controllers_found = false;
// Set while a restore shows the chart's own cycle, which must not reset its legend or zoom.
bool showing_restored_cycle = false;
// Display name to the file discovery found, so that a file named in another case
// (10.0.0.7-db.DB) is opened as it is rather than created anew.
QMap<QString, QString> discovered_files;
// Set while a newly found file is listed: an entry inserted before the current one moves
// its index, and the list then tells the current text again, unchanged.
bool listing_new_file = false;

QComboBox* controller_combo() {
    return widget<QComboBox>(QStringLiteral("combo_controller_id"));
}
QComboBox* master_combo() {
    return widget<QComboBox>(QStringLiteral("combo_master_ch"));
}
QComboBox* cycle_combo() {
    return widget<QComboBox>(QStringLiteral("combo_preset_cycle"));
}
QListWidget* slave_list() {
    return widget<QListWidget>(QStringLiteral("list_select_slave_ch"));
}
QListWidget* tc_list() {
    return widget<QListWidget>(QStringLiteral("list_select_tc"));
}
QToolButton* serial_button() {
    return widget<QToolButton>(QStringLiteral("btn_serial_number_edit"));
}

QString combined_file() {
    for (auto it = discovered_files.cbegin(); it != discovered_files.cend(); ++it) {
        if (it.key().toLower() == COMBINED_ENTRY) {
            return it.value();
        }
    }
    return COMBINED_DB_FILE;
}

QString temp_serial_name(const QString& controller_id) {
    return QStringLiteral("temp_serial_") + controller_id;
}

std::optional<QString> stored_temp_serial(const QString& controller_id) {
    auto stored = get_preferences(*db_reports_data, QStringLiteral("temp_serial_number"));
    if (const QString* value = stored.get(temp_serial_name(controller_id))) {
        return *value;
    }
    return std::nullopt;
}

bool entry_is_multi_db(QComboBox* combo, int index) {
    return combo->itemData(index).toMap().value(MULTI_DB_KEY).toBool();
}
bool entry_is_multi_db(QComboBox* combo) {
    return entry_is_multi_db(combo, combo->currentIndex());
}

// What a controller choice opens, checked whole before any of it becomes the working state.
struct OpenedController {
    std::unique_ptr<DB> db;
    bool multi_db = false;
    std::optional<QString> serial;
    // The serial number the file itself holds for the controller (none for a file without
    // one, whose serial is typed in).
    std::optional<QString> file_serial;
};

// The open file's own serial number for the chosen controller when it was opened: a file
// copied over it in place keeps its name and identity but may name another controller.
std::optional<QString> opened_file_serial;

// The selector's entry of the controller whose file is open: its text and whether it is a
// controller of the combined file.
struct ChosenEntry {
    QString text;
    bool multi_db = false;
};
std::optional<ChosenEntry> chosen_entry;

// Only a missing table (or row) means "no serial number of its own"; any other failure
// means the file itself cannot be used.
std::optional<QString> serial_of_controller_file(DB& db) {
    try {
        return query_serial_number(db, ControllerScope{});
    } catch (const DatabaseError& e) {
        if (QString::fromUtf8(e.what()).contains(QLatin1String("no such table"))) {
            return std::nullopt;
        }
        throw;
    }
}

// Controller files belong to the logging software: they are opened, never created.
std::unique_ptr<DB> open_checked(const QString& file) {
    auto db = std::make_unique<DB>(file, false);
    check_controller_file(*db);
    path_names_open_file(*db);  // notes which file it is
    return db;
}

// A damaged file may hold a serial number of any length: the longest a report takes is
// used, so that the controller's charts can be added.
std::optional<QString> serial_shown(const std::optional<QString>& serial) {
    return serial ? std::optional<QString>(shorten_text(*serial, NAME_LIMIT, NAME_LIMIT))
                  : std::nullopt;
}

// A controller whose file holds no serial number of its own takes the one typed for it,
// asked for when there is none yet.
void take_manual_serial(OpenedController& opened, const QString& text) {
    serial_button()->setEnabled(true);
    std::optional<QString> manual = stored_temp_serial(text);
    if (!manual || manual->isEmpty()) {
        serial_button()->click();
        manual = stored_temp_serial(text);
    }
    opened.serial = manual;
}

OpenedController open_controller_file(const QString& text) {
    OpenedController opened;
    opened.db = open_checked(discovered_files.value(text, controller_db_file(text)));
    opened.file_serial = serial_of_controller_file(*opened.db);
    opened.serial = serial_shown(opened.file_serial);
    if (!opened.serial) {
        take_manual_serial(opened, text);
    }
    return opened;
}

OpenedController open_combined_controller(const QString& text) {
    OpenedController opened;
    const ControllerScope scope{true, ip_to_decimal(strip_parentheses(text))};
    opened.db = open_checked(combined_file());
    opened.multi_db = true;
    opened.file_serial = query_serial_number(*opened.db, scope);
    opened.serial = serial_shown(opened.file_serial);
    // A controller without a serial number in the combined file is no different: its
    // reports would say "Serial No. -".
    if (!opened.serial) {
        take_manual_serial(opened, text);
    }
    return opened;
}

// Whether the open file now holds another serial number for the chosen controller than it
// did when opened. It is asked on a connection of its own: the open one may keep pages it
// read before, where the file's content was replaced behind SQLite's back. A file being
// written over cannot be read whole yet: its next change tells.
bool open_file_names_another_controller() {
    try {
        DB fresh(db_controller_data->path(), false, true);
        const std::optional<QString> now = CURRENT.flag_multi_db
                                               ? query_serial_number(fresh, current_scope())
                                               : serial_of_controller_file(fresh);
        return now != opened_file_serial;
    } catch (const DatabaseError&) {
        return false;
    }
}

// No controller: nothing of the one chosen before stays on screen or open, so that no
// note can be changed in a file other than the one whose chart is shown.
void enter_blank_state() {
    if (!db_controller_data && !CURRENT.serial && !CURRENT.flag_multi_db) {
        return;  // nothing chosen yet
    }
    db_controller_data.reset();
    chosen_entry.reset();
    forget_kept_readings();
    set_filter("serial", FilterValue());
    set_filter("flag_multi_db", false);
    serial_button()->setToolTip(QString());
    cycle_combo()->clear();
    if (CHART_HANDLE) {
        CHART_HANDLE->clear_texts();
        CHART_HANDLE->clear();
    }
    CURRENT_POINTS_CACHE.clear();
    refresh_ht_check();
    disable_chart_widgets();
}

// A controller choice that was cancelled or failed ends on the blank entry.
void fall_back_to_blank() {
    QComboBox* combo = controller_combo();
    if (combo->currentIndex() != 0) {
        combo->setCurrentIndex(0);  // runs the controller change with the empty text
    } else {
        enter_blank_state();
    }
}

// A controller choice that failed changes nothing: the controller chosen before stays,
// with its chart and channel choices, while its file is still the one it opened. Otherwise
// (none chosen before, its file replaced or gone, a report's chart being put back) the
// choice ends on the blank entry.
void keep_chosen_controller() {
    QComboBox* combo = controller_combo();
    int index = -1;
    if (chosen_entry && db_controller_data && !CURRENT.flag_do_not_refresh) {
        for (int i = 1; i < combo->count() && index < 0; ++i) {
            if (combo->itemText(i) == chosen_entry->text &&
                entry_is_multi_db(combo, i) == chosen_entry->multi_db) {
                index = i;
            }
        }
    }
    if (index >= 0) {
        // The working state names the chosen controller again before its file is asked
        // about: the controller of the combined file is found by its own address.
        set_filter("controller_id", chosen_entry->text);
        try {
            if (!path_names_open_file(*db_controller_data) ||
                open_file_names_another_controller()) {
                index = -1;
            }
        } catch (const std::exception&) {
            index = -1;
        }
    }
    if (index < 0) {
        fall_back_to_blank();
        return;
    }
    {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
    serial_button()->setEnabled(!opened_file_serial);
}

// Asks which controller of the combined database to chart and makes its entry current.
void choose_combined_controller() {
    QStringList addresses;
    {
        BusyCursor busy;
        const std::unique_ptr<DB> combined = open_checked(combined_file());
        for (std::uint32_t ip : query_controller_addresses(*combined)) {
            addresses << decimal_to_ip(ip);
        }
    }
    QComboBox* combo = controller_combo();
    if (addresses.isEmpty()) {
        fall_back_to_blank();
        InfoMessage(QStringLiteral("%1 holds no controller readings.").arg(COMBINED_DB_FILE));
        return;
    }
    PromptResult answer = InfoMessage(QStringLiteral("Select QuellixDB controller ID:"), true,
                                      false, {}, std::nullopt, addresses);
    if (!answer.accepted) {
        fall_back_to_blank();
        return;
    }
    const QString entry = QStringLiteral("(%1)").arg(answer.text.value_or(QString()));
    // Only an entry of the combined database: a controller file may bear the same name.
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; ++i) {
        if (combo->itemText(i) == entry && entry_is_multi_db(combo, i)) {
            index = i;
        }
    }
    if (index < 0) {
        combo->addItem(entry, QVariantMap{{MULTI_DB_KEY, true}});
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Readings skipped by cycle detection are told once per file and channel while the
// controller stays chosen.
QSet<QString> skipped_readings_told;
// Files and channels whose heat cycles were too many to list, told once likewise.
QSet<QString> cycles_cut_told;
constexpr int MAX_LISTED_CYCLES = 5000;

void tell_skipped_readings(const QString& master, std::int64_t skipped) {
    const QString key = db_controller_data->path() + QLatin1Char('\n') + master;
    if (skipped == 0 || skipped_readings_told.contains(key)) {
        return;
    }
    skipped_readings_told.insert(key);
    InfoMessage(QStringLiteral("%1 of %2 in %3 %4 skipped: the time or running state is not a "
                               "valid number. The heat cycles around them are shown.")
                    .arg(skipped == 1 ? QStringLiteral("1 reading")
                                      : QStringLiteral("%1 readings").arg(skipped))
                    .arg(master, db_controller_data->path(),
                         skipped == 1 ? QStringLiteral("was") : QStringLiteral("were")));
}

// The first reading of a large controller file takes a while: the progress bar is told a
// few times a second.
void show_pass_progress(const QString& path, int percent) {
    show_progress(QStringLiteral("Reading the heat cycles of %1 once; later choices of it are "
                                 "instant.")
                      .arg(QFileInfo(path).fileName()),
                  percent);
}

void list_selection_changed(QListWidget* list, const char* field) {
    QStringList selected;
    for (const QListWidgetItem* item : list->selectedItems()) {
        selected << item->text();
    }
    set_filter({"chart", field}, selected, false, [] { refresh_chart(); });
}

void fill_list(QListWidget* list, const QStringList& names, const char* field) {
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->clear();
    list->addItems(names);
    on(list, &QListWidget::itemSelectionChanged, "list_selection_changed",
       [list, field] { list_selection_changed(list, field); });
}

QStringList curve_names(const OrderedMap<QString, int>& table) {
    QStringList names;
    for (const auto& entry : table) {
        names << entry.first;
    }
    return names;
}

void connect_toggle(const char* button, QListWidget* list, bool state) {
    on(widget<QPushButton>(QString::fromLatin1(button)), &QPushButton::pressed, "_toggle_all",
       [list, state] { _toggle_all(list, state); });
}

void connect_date_edit(const char* name, const char* field) {
    auto* edit = widget<QDateTimeEdit>(QString::fromLatin1(name));
    // The edits carry wall-clock times; marking them UTC keeps Qt's zone rules out of it.
    edit->setTimeSpec(Qt::UTC);
    on(edit, &QDateTimeEdit::dateTimeChanged, "date_time_changed", [field](const QDateTime& value) {
        set_filter({"chart", field}, value, true, [] { refresh_chart(); });
    });
}

QVariantMap cycle_data(const HeatCycle& cycle) {
    QVariantMap data{{QStringLiteral("start_time"), cycle.start_time},
                     {QStringLiteral("end_time"), cycle.end_time}};
    if (cycle.name) {
        data.insert(QStringLiteral("name"), *cycle.name);
    }
    return data;
}

void set_edit_to(const char* name, double ts) {
    widget<QDateTimeEdit>(QString::fromLatin1(name))
        ->setDateTime(get_localdt_from_ts(ts).to_qdatetime());
}

}  // namespace

QString get_cycle_name(const HeatCycle& cycle) {
    if (cycle.name && !cycle.name->isEmpty()) {
        return *cycle.name;
    }
    return QStringLiteral("%1 \u2014 %2")
        .arg(get_localdt_from_ts(cycle.start_time).format(DT_FORMAT),
             get_localdt_from_ts(cycle.end_time).format(DT_FORMAT));
}

void _combo_controller_changed(const QString& text) {
    set_filter("controller_id", text);
    serial_button()->setEnabled(false);
    if (text.isEmpty()) {
        enter_blank_state();
        return;
    }
    const bool multi_db = entry_is_multi_db(controller_combo());
    if (!multi_db && text.toLower() == COMBINED_ENTRY) {
        try {
            choose_combined_controller();
        } catch (...) {
            keep_chosen_controller();
            throw;
        }
        return;
    }
    OpenedController opened;
    try {
        opened = multi_db ? open_combined_controller(text) : open_controller_file(text);
    } catch (...) {
        keep_chosen_controller();
        throw;
    }
    // The new controller is checked: it replaces the previous one whole. Nothing of the
    // previous file's chart stays: its notes, listed by their ids in that file, would be
    // edited in this one if its chart cannot be drawn.
    db_controller_data = std::move(opened.db);
    opened_file_serial = opened.file_serial;
    chosen_entry = ChosenEntry{text, opened.multi_db};
    watch_open_controller_file();
    if (CHART_HANDLE) {
        CHART_HANDLE->clear();
    }
    CURRENT_POINTS_CACHE.clear();
    disable_chart_widgets();
    skipped_readings_told.clear();
    cycles_cut_told.clear();
    set_filter("flag_multi_db", opened.multi_db);
    serial_button()->setToolTip(
        QStringLiteral("Serial number: %1").arg(opened.serial.value_or(QString())));
    set_filter("serial", opened.serial ? FilterValue(*opened.serial) : FilterValue());
    if (CURRENT.flag_do_not_refresh) {
        return;
    }
    slave_list()->clearSelection();
    tc_list()->clearSelection();
    widget<QPushButton>(QStringLiteral("btn_add_chart_to_report"))->setEnabled(false);
    cycle_combo()->clear();
    master_combo()->setCurrentIndex(0);
    FlagScope no_prompt(CURRENT.flag_no_prompt_slaves, true);
    master_combo()->setCurrentText(QStringLiteral("Ch 1"));
}

std::optional<QString> controller_unavailable(const QString& controller_id, bool multi_db) {
    try {
        open_checked(
            multi_db ? combined_file()
                     : discovered_files.value(controller_id, controller_db_file(controller_id)));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

void _temp_serial_number_clicked() {
    const QString controller_id = controller_combo()->currentText();
    const QString stored = stored_temp_serial(controller_id).value_or(QString());
    // A controller of the combined file lacks only its row of serial numbers there.
    const QString text =
        entry_is_multi_db(controller_combo())
            ? QStringLiteral(
                  "%1 holds no serial number for the controller %2.\nYou may need to "
                  "enter a serial number manually:")
                  .arg(COMBINED_DB_FILE, controller_id)
            : QStringLiteral(
                  "The database %1 does not have all the tables expected.\nYou may "
                  "need to enter a serial number manually:")
                  .arg(controller_id);
    PromptResult answer = InfoMessage(text, false, true, {}, stored);
    const QString serial = answer.text.value_or(QString());
    if (auto refusal = too_long(serial, NAME_LIMIT, QStringLiteral("serial number"))) {
        InfoMessage(*refusal + QStringLiteral(" It was not stored."));
        return;
    }
    write_setting(*db_reports_data, temp_serial_name(controller_id),
                  QStringLiteral("temp_serial_number"), serial);
}

void _master_ch_changed(const QString& text) {
    set_filter({"chart", "master_channel"}, text);
    if (CURRENT.flag_do_not_refresh) {
        return;
    }
    slave_list()->clearSelection();
    if (!db_controller_data) {
        return;
    }
    refresh_combo_presets();
    if (cycle_combo()->count() > 1) {
        cycle_combo()->setCurrentIndex(1);
    } else {
        refresh_chart();
    }
}

void refresh_combo_presets() {
    const QString master = CURRENT.chart.master_channel.value_or(QString());
    BusyCursor busy;
    const CycleDetection detected = detect_cycles(*db_controller_data, current_scope(), master);
    const std::vector<HeatCycle>& cycles = detected.cycles;
    QComboBox* combo = cycle_combo();
    combo->clear();
    combo->addItem(QString());
    // A running state that flips at every reading of a damaged file makes a million cycles,
    // which would take the selector half a minute to list: the newest are listed.
    const std::size_t listed = std::min(cycles.size(), std::size_t(MAX_LISTED_CYCLES));
    for (auto it = cycles.rbegin(); it != cycles.rbegin() + long(listed); ++it) {
        combo->addItem(get_cycle_name(*it), cycle_data(*it));
    }
    busy.release();
    tell_skipped_readings(master, detected.skipped_readings);
    const QString key = db_controller_data->path() + QLatin1Char('\n') + master;
    if (listed < cycles.size() && !cycles_cut_told.contains(key)) {
        cycles_cut_told.insert(key);
        InfoMessage(QStringLiteral("%1 holds %2 heat cycles of %3; the newest %4 are listed. Older "
                                   "ones can be charted by their time range.")
                        .arg(db_controller_data->path())
                        .arg(cycles.size())
                        .arg(master)
                        .arg(MAX_LISTED_CYCLES));
    }
}

void check_controller_can_open(const QString& controller_id, bool multi_db) {
    if (controller_id.isEmpty() || (!multi_db && controller_id.toLower() == COMBINED_ENTRY)) {
        return;
    }
    if (const std::optional<QString> why = controller_unavailable(controller_id, multi_db)) {
        throw std::runtime_error(QStringLiteral("the controller %1 cannot be opened: %2")
                                     .arg(controller_id, *why)
                                     .toStdString());
    }
}

void show_cycles_of_restored_chart() {
    QComboBox* combo = cycle_combo();
    if (!db_controller_data) {
        combo->clear();
        return;
    }
    refresh_combo_presets();
    const std::optional<double> start = CURRENT.chart.chart_dt_start;
    const std::optional<double> end = CURRENT.chart.chart_dt_end;
    for (int i = 1; i < combo->count(); ++i) {
        const QVariantMap cycle = combo->itemData(i).toMap();
        if (start == cycle.value(QStringLiteral("start_time")).toDouble() &&
            end == cycle.value(QStringLiteral("end_time")).toDouble()) {
            FlagScope quiet(showing_restored_cycle, true);
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void forget_cycles() {
    cycle_combo()->clear();
}

void _cycle_changed(const QString& text) {
    if (text.isEmpty() || showing_restored_cycle) {
        return;
    }
    const QVariantMap cycle = cycle_combo()->currentData().toMap();
    set_filter({"chart", "chart_custom_legend"}, CustomLegend{});
    {
        FlagScope hold(CURRENT.flag_do_not_refresh, true);
        const double start = cycle.value(QStringLiteral("start_time")).toDouble();
        const double end = cycle.value(QStringLiteral("end_time")).toDouble();
        set_edit_to("dt_start", start);
        set_edit_to("dt_end", end);
        // The edits show wall-clock times, which name the repeated autumn hour twice; the
        // range is the cycle's own timestamps, so none of its readings is left off.
        set_filter({"chart", "chart_dt_start"}, start);
        set_filter({"chart", "chart_dt_end"}, end);
        set_filter({"chart", "applied_zoom"}, std::optional<Zoom>());
        CURRENT.flag_do_not_refresh = false;
    }
    refresh_chart(true, true);
}

void _toggle_all(QListWidget* list, bool state) {
    FlagScope hold(CURRENT.flag_do_not_refresh, true);
    const QList<QListWidgetItem*> items = list->findItems(QStringLiteral("*"), Qt::MatchWildcard);
    for (int i = 0; i < items.size(); ++i) {
        if (i == items.size() - 1) {
            CURRENT.flag_do_not_refresh = false;
            refresh_chart();
        }
        items[i]->setSelected(state);
    }
}

void setup_controller_selector() {
    QComboBox* combo = controller_combo();
    combo->clear();
    combo->addItem(QString());
    on(combo, &QComboBox::currentTextChanged, "_combo_controller_changed", [](const QString& text) {
        if (!(listing_new_file && CURRENT.controller_id == text)) {
            _combo_controller_changed(text);
        }
    });
    const auto found = get_controller_dbs_paths();
    controllers_found = !found.empty();
    discovered_files.clear();
    for (const auto& [display_name, file_name] : found) {
        combo->addItem(display_name);
        discovered_files.insert(display_name, file_name);
    }
    if (controllers_found) {
        combo->setCurrentIndex(0);
        guarded("_combo_controller_changed",
                [combo] { _combo_controller_changed(combo->currentText()); });
    }
}

void add_new_controller_files() {
    QComboBox* combo = controller_combo();
    const auto found = get_controller_dbs_paths();
    // Files gone from the folder (removed, or renamed) leave the list, and with the combined
    // file the entries of its controllers: choosing one dropped the controller being worked
    // on for a file that cannot be opened. The chosen entry stays until its removal is told.
    QStringList gone;
    for (auto it = discovered_files.cbegin(); it != discovered_files.cend(); ++it) {
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&](const auto& entry) { return entry.first == it.key(); });
        if (!listed) {
            gone << it.key();
        }
    }
    const bool combined_gone = std::any_of(gone.begin(), gone.end(), [](const QString& name) {
        return name.toLower() == COMBINED_ENTRY;
    });
    for (int i = combo->count() - 1; i > 0; --i) {
        const bool multi_db = entry_is_multi_db(combo, i);
        if (i == combo->currentIndex() ||
            !(multi_db ? combined_gone : gone.contains(combo->itemText(i)))) {
            continue;
        }
        if (!multi_db) {
            discovered_files.remove(combo->itemText(i));
        }
        FlagScope listing(listing_new_file, true);
        combo->removeItem(i);
    }
    for (const auto& [display_name, file_name] : found) {
        if (discovered_files.contains(display_name)) {
            continue;
        }
        discovered_files.insert(display_name, file_name);
        // The combined file is listed first, as at start-up; the current choice stays.
        FlagScope listing(listing_new_file, true);
        if (display_name.toLower() == COMBINED_ENTRY) {
            combo->insertItem(1, display_name);
        } else {
            combo->addItem(display_name);
        }
    }
}

void reread_replaced_controller() {
    if (!db_controller_data ||
        (path_names_open_file(*db_controller_data) && !open_file_names_another_controller())) {
        return;
    }
    // Work under way (a long read, a report) goes on with the file it has; the change is
    // taken up once it is done.
    static bool retry_armed = false;  // one retry waits, however many changes come meanwhile
    if (slow_work_running() || QApplication::activeModalWidget()) {
        if (!retry_armed) {
            retry_armed = true;
            QTimer::singleShot(500, WINDOW, [] {
                retry_armed = false;
                guarded("_working_folder_changed", [] { reread_replaced_controller(); });
            });
        }
        return;
    }
    const QString name = controller_combo()->currentText();
    if (!QFileInfo::exists(db_controller_data->path())) {
        fall_back_to_blank();
        InfoMessage(
            QStringLiteral("The file of controller %1 was removed from the folder.").arg(name));
        return;
    }
    InfoMessage(
        QStringLiteral("The file of controller %1 was replaced in the folder; it is read again.")
            .arg(name));
    _combo_controller_changed(name);
}

bool controllers_found_at_start() {
    return controllers_found;
}

void setup_channel_selection() {
    set_pass_progress(show_pass_progress);
    QToolButton* serial = serial_button();
    serial->setEnabled(false);
    on(serial, &QToolButton::clicked, "_temp_serial_number_clicked",
       [](bool) { _temp_serial_number_clicked(); });

    QComboBox* master = master_combo();
    master->clear();
    master->addItem(QString());
    master->addItems(curve_names(CH_IDS));
    on(master, &QComboBox::currentTextChanged, "_master_ch_changed",
       [](const QString& text) { _master_ch_changed(text); });
    master->setCurrentText(QStringLiteral("Ch 1"));

    fill_list(slave_list(), curve_names(CH_IDS), "slave_channels");
    fill_list(tc_list(), curve_names(TC_IDS), "thermocouples");

    connect_toggle("btn_all_slave_ch", slave_list(), true);
    connect_toggle("btn_clear_slave_ch", slave_list(), false);
    connect_toggle("btn_all_tc", tc_list(), true);
    connect_toggle("btn_clear_tc", tc_list(), false);

    connect_date_edit("dt_start", "chart_dt_start");
    connect_date_edit("dt_end", "chart_dt_end");

    on(cycle_combo(), &QComboBox::currentTextChanged, "_cycle_changed",
       [](const QString& text) { _cycle_changed(text); });
}

void select_newest_cycle_at_start() {
    QComboBox* combo = cycle_combo();
    if (combo->count() > 1) {
        FlagScope no_prompt(CURRENT.flag_no_prompt_slaves, true);
        combo->setCurrentIndex(1);
    }
}

}  // namespace qx
