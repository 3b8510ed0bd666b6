/*
 * Wraps UI event handlers so that exceptions never reach Qt's event loop. It keeps the first
 * failure across nested handlers and shows a single message once the outermost handler ends.
 * failure_of runs code and hands its failure back to the caller instead of showing it. The rest
 * are small helpers for table cells, the busy cursor and button icons.
 */
#include "app/widgets.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "app/ui_seams.h"

namespace qx {

namespace {

// Handlers nest; the first failure is told to the user once the outermost handler has
// ended, so the cascade finishes before the message opens and one mishap gives one message.
int handler_depth = 0;
// The first failure noted since the last message was shown or taken; empty when there is none.
std::optional<QString> pending_reason;

// What the user was doing, by handler, for the first line of the message.
QString action_of(const char* handler) {
    // Keys are the handler names passed to guarded; any other name reads "The last action".
    static const std::map<std::string, const char*> actions = {
        {"_combo_controller_changed", "Opening the controller"},
        {"_temp_serial_number_clicked", "Storing the serial number"},
        {"_master_ch_changed", "Changing the master channel"},
        {"_cycle_changed", "Choosing the heat cycle"},
        {"list_selection_changed", "Changing the channel selection"},
        {"_toggle_all", "Changing the channel selection"},
        {"date_time_changed", "Changing the time range"},
        {"_chart_clicked", "Adding or deleting the note"},
        {"_table_notes_changed", "Changing the note"},
        {"_legend_changed_color", "Changing the curve's colour"},
        {"_legend_changed_label", "Changing the curve's label"},
        {"check_display_notes", "Showing the notes"},
        {"_open_preferences", "Changing the chart preferences"},
        {"check_preferences", "Changing the chart preferences"},
        {"_add_chart_clicked", "Adding the chart to the report"},
        {"_restore_chart", "Showing the report's chart"},
        {"_report_chart_clicked", "Showing the report's chart"},
        {"_discard_chart_clicked", "Removing the chart from the report"},
        {"_preview_chart_clicked", "Showing the chart's preview"},
        {"_set_default_clicked", "Saving the default title fields"},
        {"_load_default_clicked", "Loading the default title fields"},
        {"_delete_field_clicked", "Deleting the field"},
        {"_export_csv_clicked", "Exporting the CSV file"},
        {"_browse_pdf", "Adding the certificate file"},
        {"_save_cert_clicked", "Saving the certificate"},
        {"_edit_or_cancel_cert_clicked", "Editing the certificate"},
        {"_selected_cert_changed", "Showing the certificate"},
        {"_browse_attachments", "Adding the attachment"},
        {"_delete_attachment_clicked", "Removing the attachment"},
        {"_browse_logo", "Choosing the logo"},
        {"_reset_logo_clicked", "Removing the logo"},
        {"_generate_report_clicked", "Generating the report"},
        {"_open_old_report_clicked", "Opening the report"},
        {"_remove_old_report_clicked", "Removing the report from the history"},
    };
    auto found = actions.find(handler);
    return QString::fromLatin1(found != actions.end() ? found->second : "The last action");
}

// Every failure is logged to stderr, but only the first is kept for the message.
void note_failure(const char* handler, const char* what) {
    std::cerr << "Error in " << handler << ": " << what << std::endl;
    if (!pending_reason) {
        pending_reason = QString::fromUtf8(what);
    }
}

}  // namespace

// Suppose handler A sets off handler B, for example through a signal, and B throws. B notes the
// reason and the depth drops back to 1, so nothing is shown. When A ends, the depth reaches 0 and
// the message names A's action with B's reason.
void guarded(const char* handler, const std::function<void()>& body) {
    ++handler_depth;
    try {
        body();
    } catch (const std::exception& e) {
        note_failure(handler, e.what());
    } catch (...) {
        note_failure(handler, "unknown failure");
    }
    // The outermost handler is what the user did; the first failure is why it failed.
    if (--handler_depth == 0 && pending_reason) {
        const QString message =
            QStringLiteral("%1 failed:\n%2").arg(action_of(handler), *pending_reason);
        pending_reason.reset();
        // If showing the message fails, that failure is only logged, so it does not leave guarded.
        try {
            InfoMessage(message);
        } catch (const std::exception& e) {
            std::cerr << "Cannot show the message: " << e.what() << std::endl;
        }
    }
}

// The outer pending reason is set aside, the body runs with an empty slot, and the new failure is
// taken before the earlier reason is put back. When the body runs inside a handler, failures noted
// by nested guarded calls end up in the returned value.
std::optional<QString> failure_of(const std::function<void()>& body) {
    std::optional<QString> earlier = std::exchange(pending_reason, std::nullopt);
    try {
        body();
    } catch (const std::exception& e) {
        note_failure("failure_of", e.what());
    }
    std::optional<QString> failure = std::exchange(pending_reason, std::move(earlier));
    return failure;
}

// Empty text, an empty map or no background leave the item's defaults in place. A header's flags
// become only ItemIsEditable, which drops the selectable and enabled flags.
TableWidgetCell::TableWidgetCell(const QString& text, const QVariantMap& data, bool header,
                                 const std::optional<QString>& bg) {
    if (!text.isEmpty()) {
        setText(text);
    }
    if (!data.isEmpty()) {
        setData(Qt::UserRole, data);
    }
    if (bg) {
        setBackground(QColor(*bg));
    }
    if (header) {
        setFlags(Qt::ItemIsEditable);
    }
}

// Gives an empty map when no data was set.
QVariantMap TableWidgetCell::get_data() const {
    return data(Qt::UserRole).toMap();
}

QString texter(const QTableWidgetItem* widget_item) {
    return widget_item ? widget_item->text() : QString();
}

// Qt stacks override cursors, so each activation needs one matching deactivation.
void loading_cursor(bool activate) {
    if (activate) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

// The padding argument sets the top and bottom padding, and the sides stay at 5. The two leading
// spaces push a button's text past the icon, and each call adds two more.
void _set_icon(QWidget* widget, const QString& path, int padding) {
    widget->setStyleSheet(
        QStringLiteral("image: url(\"%1\") ; image-position: 0,0 ; padding: %2 5 %2 5 ;")
            .arg(path)
            .arg(padding));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(QStringLiteral("  ") + button->text());
    }
}

}  // namespace qx
