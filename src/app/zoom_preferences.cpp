/*
 * Builds the chart preferences dialog and the handlers behind the chart's Home and zoom actions.
 * The dialog shows a line edit for each temperature setting and a selector for each interval
 * setting, fills them from the stored settings texts, and records each later edit by key; ask
 * returns whether it was accepted along with those edits, or passes the question to a registered
 * responder. _open_preferences stores the accepted edits in the database in one transaction, then
 * copies them into CURRENT.settings and redraws the chart. The zoom handlers set or clear
 * CURRENT.chart.applied_zoom and CURRENT.flag_zooming around a zoom before redrawing.
 */
#include "app/zoom_preferences.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/globals.h"
#include "app/refresh.h"
#include "app/widgets.h"
#include "chart/chart_scales.h"
#include "chart/line_chart.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

// The key is both the stored setting's name and the input's object name, and the edits are
// recorded under it.
struct Row {
    const char* label;
    const char* key;
    int last_item;  // -1: a line edit; otherwise a selector with "0" to this number
};

// The temperature rows take free text; the interval rows offer 0 to 30 days, 0 to 23 hours and 0
// to 59 minutes.
const Row ROWS_BEFORE_HEADING[] = {{"Temperature grid size", "settings_y_grid", -1},
                                   {"Max. temperature", "settings_y_lim_top", -1},
                                   {"Min. temperature", "settings_y_lim_bottom", -1}};
const Row ROWS_AFTER_HEADING[] = {{"Days", "settings_x_grid_day", 30},
                                  {"Hours", "settings_x_grid_hour", 23},
                                  {"Minutes", "settings_x_grid_min", 59}};

// A key with no stored value gives the empty text: an empty line edit, and a selector placed by
// item_of.
QString start_value(const std::vector<std::pair<QString, QString>>& start, const QString& key) {
    for (const auto& [name, value] : start) {
        if (name == key) {
            return value;
        }
    }
    return QString();
}

// The selector's item for a stored text: that of the whole number the chart takes from it
// ("2.0" and " 2" are 2); none where the chart takes a number that is no item (31 days); the
// first where it takes none and counts the grid on its own.
int item_of(const QComboBox& combo, const QString& key, const QString& value) {
    // A stored text equal to an item ("12") is taken as it is, with no parsing.
    const int exact = combo.findText(value);
    if (exact >= 0) {
        return exact;
    }
    // A one-entry Preferences lets pref_whole read the text just as the chart reads it.
    Preferences stored;
    stored.set(key, value);
    if (const std::optional<std::int64_t> whole = pref_whole(stored, key)) {
        return combo.findText(QString::number(*whole));
    }
    return 0;
}

}  // namespace

// Each widget is given a Qt parent, so the dialog owns and deletes them all.
DialogSettings::DialogSettings(const std::vector<std::pair<QString, QString>>& start,
                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Chart preferences"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto add_row = [&](const Row& row) {
        auto* frame = new QFrame(this);
        auto* line = new QHBoxLayout(frame);
        line->addWidget(new QLabel(QString::fromLatin1(row.label), frame));
        const QString key = QString::fromLatin1(row.key);
        const QString value = start_value(start, key);
        if (row.last_item < 0) {
            // The start text is set before the connection is made, so it is not recorded as an
            // edit.
            auto* edit = new QLineEdit(value, frame);
            edit->setObjectName(key);
            edit->setMaximumWidth(50);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, key](const QString& text) { record(key, text); });
            line->addWidget(edit);
        } else {
            auto* combo = new QComboBox(frame);
            combo->setObjectName(key);
            combo->setMaximumWidth(50);
            for (int i = 0; i <= row.last_item; ++i) {
                combo->addItem(QString::number(i));
            }
            // The selector is placed before its signal is connected; adding the first item also
            // makes that item current unrecorded.
            combo->setCurrentIndex(item_of(*combo, key, value));
            connect(combo, &QComboBox::currentTextChanged, this,
                    [this, key](const QString& text) { record(key, text); });
            line->addWidget(combo);
        }
        layout->addWidget(frame);
    };
    for (const Row& row : ROWS_BEFORE_HEADING) {
        add_row(row);
    }
    layout->addWidget(new QLabel(QStringLiteral("\n\tInterval grid size"), this));
    for (const Row& row : ROWS_AFTER_HEADING) {
        add_row(row);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// One entry per key, kept in the order of first edit, with the last text winning: editing y_grid
// to "5", then y_lim_top, then y_grid to "10" gives [(y_grid, "10"), (y_lim_top, ...)]. An edit
// back to the start text is still recorded.
void DialogSettings::record(const QString& key, const QString& text) {
    for (auto& change : changes_) {
        if (change.first == key) {
            change.second = text;
            return;
        }
    }
    changes_.emplace_back(key, text);
}

// A set responder answers instead of the dialog. Otherwise exec blocks until the dialog is closed;
// a rejected dialog returns its edits too, with accepted false.
SettingsDialogResult DialogSettings::ask(const std::vector<std::pair<QString, QString>>& start) {
    if (ui_responders().settings) {
        return ui_responders().settings(start);
    }
    DialogSettings dialog(start, WINDOW);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return SettingsDialogResult{accepted, dialog.changes()};
}

void _open_preferences() {
    std::vector<std::pair<QString, QString>> start;
    for (const auto& [key, value] : CURRENT.settings.values) {
        start.emplace_back(key, value);
    }
    const SettingsDialogResult result = DialogSettings::ask(start);
    // Cancelling or accepting with no edits touches neither the database nor the chart.
    if (!result.accepted || result.changes.empty()) {
        return;
    }
    // Stored all together first: a change that cannot be stored changes nothing.
    db_reports_data->transaction([&] {
        for (const auto& [key, text] : result.changes) {
            // Each edit is stored as a setting of kind "settings" under its key.
            write_setting(*db_reports_data, key, QStringLiteral("settings"), text);
        }
    });
    // Runs only after the transaction succeeded. No refresh is passed per key, so the chart is
    // redrawn once below.
    for (const auto& [key, text] : result.changes) {
        set_filter(FilterKey(QStringLiteral("settings"), key), text);
    }
    refresh_chart();
}

void _override_home() {
    // Cleared first, so the refresh below does not bring the old zoom back.
    set_filter({"chart", "applied_zoom"}, std::optional<Zoom>());
    // The refresh draws the chart (a long one takes a while): Home need not draw it first.
    CHART_HANDLE->home(CURRENT.flag_do_not_refresh);
    refresh_chart();
}

void _override_press_zoom() {
    // Stays set through the zoom gesture until _override_post_zoom clears it.
    CURRENT.flag_zooming = true;
}

void _override_post_zoom() {
    // The limits are read while zoom mode is still on, then kept as the applied zoom so that the
    // refresh draws the zoomed range.
    set_filter({"chart", "applied_zoom"}, std::optional<Zoom>(CHART_HANDLE->get_limits()));
    CHART_HANDLE->set_zoom_mode(false);
    CURRENT.flag_zooming = false;
    refresh_chart();
}

}  // namespace qx
