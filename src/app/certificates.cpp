/*
 * Manages the calibration certificates of the report window. It has three parts: a list of stored
 * certificates loaded from the reports database, a detail form for adding or editing one, and
 * automatic matching of the report's charts to stored certificates. Browsing reads, checks and
 * compresses a PDF into cert_data as a pending add, and the field inputs copy their values into
 * cert_data as they change. Saving either inserts the pending file or updates the selected stored
 * row, then reloads the list. Each reload reruns the matching, which publishes the chosen ids
 * through set_filter("cert_ids"). Edit mode lives in CURRENT.flag_editing_cal_cert_fields and,
 * with a complete form, enables the save button.
 */
#include "app/certificates.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVariantMap>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/globals.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "store/compressed_file.h"
#include "store/local_time.h"
#include "store/pdf_check.h"
#include "store/regular_file.h"
#include "store/reporttool_db.h"

namespace qx {

CertData cert_data;

namespace {

const QString ADDING_TEXT = QStringLiteral("\u26a0\ufe0f Adding new certificate:");
const QString DETAILS_TEXT = QStringLiteral("Details for:");
const QString MISSING_HEAD = QStringLiteral(
    "\n(!) A valid stored certificate was not found! The heat cycle(s) in the report have the "
    "following information:");
const QString HELP_TEXT = QStringLiteral(
    "The calibration certificates are selected automatically based \non matching controller "
    "Serial No. and validity dates, for each \nchart included on the report.");

QLineEdit* serial_edit() {
    return widget<QLineEdit>(QStringLiteral("lineedit_cert_serial"));
}
QDateEdit* start_edit() {
    return widget<QDateEdit>(QStringLiteral("dt_cert_start"));
}
QDateEdit* end_edit() {
    return widget<QDateEdit>(QStringLiteral("dt_cert_end"));
}
QListWidget* stored_list() {
    return widget<QListWidget>(QStringLiteral("list_stored_pdfs"));
}
QListWidget* matched_list() {
    return widget<QListWidget>(QStringLiteral("list_autocert"));
}
QPushButton* edit_button() {
    return widget<QPushButton>(QStringLiteral("btn_edit_cert"));
}
QPushButton* save_button() {
    return widget<QPushButton>(QStringLiteral("btn_save_cert"));
}
QLabel* top_label() {
    return widget<QLabel>(QStringLiteral("label_selected_pdf_top"));
}
QLabel* bottom_label() {
    return widget<QLabel>(QStringLiteral("label_selected_pdf_bottom"));
}

// A stored date text "YYYY-MM-DD" split at its hyphens; an invalid date when it is not one.
QDate parse_cert_date(const QString& text) {
    // For "2024-03-05" this gives QDate(2024, 3, 5). A month or day part that is not a number
    // becomes 0, which gives an invalid date.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return QDate();
    }
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QString date_text(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The CERT_DATE_NOT_SET value that browse and cancel put into the date edits counts as unset, so
// the form stays incomplete until a real date is chosen.
bool date_set(const std::optional<QDate>& date) {
    return date && date->isValid() && *date != CERT_DATE_NOT_SET;
}

// Each field is none until its input first changes, so a form whose inputs were never touched is
// incomplete.
bool form_complete() {
    return cert_data.serial_number && !cert_data.serial_number->isEmpty() &&
           date_set(cert_data.valid_from) && date_set(cert_data.valid_to);
}

// Midnight that begins a date, as a chart time.
ChartTime day_start(const QDate& date) {
    // This is the number of days since 1970-01-01 times US_PER_DAY, with no time zone applied. For
    // example, 1970-01-03 gives 2 * US_PER_DAY. It is compared with chart starts that chart_keys
    // has already turned into local wall-clock time.
    return ChartTime{QDate(1970, 1, 1).daysTo(date) * ChartTime::US_PER_DAY};
}

// A stored certificate as read back from a list item's UserRole map, not from the database, so
// matching sees exactly what the list shows.
struct StoredCert {
    std::int64_t id = 0;
    QString serial_number;
    QDate valid_from;
    QDate valid_to;
    QString text;

    // Validity runs from 00:00 of its first day to the end of its last day.
    bool covers(const std::optional<QString>& serial, ChartTime start) const {
        // A chart with no serial never matches. The serial comparison is exact and case-sensitive.
        if (!serial || *serial != serial_number || !valid_from.isValid() || !valid_to.isValid()) {
            return false;
        }
        // With valid_from 2024-03-01 and valid_to 2024-03-31, starts from 2024-03-01 00:00 up to,
        // but not including, 2024-04-01 00:00 are covered. A chart starting 2024-03-31 23:59
        // matches.
        return day_start(valid_from) <= start && start < day_start(valid_to.addDays(1));
    }
};

std::vector<StoredCert> stored_certs() {
    std::vector<StoredCert> certs;
    QListWidget* list = stored_list();
    // The certificates come out in list row order, which decides which one first_covering picks
    // when validity ranges overlap.
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        const QVariantMap data = item->data(Qt::UserRole).toMap();
        certs.push_back(StoredCert{
            data.value(QStringLiteral("id")).toLongLong(),
            data.value(QStringLiteral("serial_number")).toString(),
            parse_cert_date(data.value(QStringLiteral("valid_from")).toString()),
            parse_cert_date(data.value(QStringLiteral("valid_to")).toString()), item->text()});
    }
    return certs;
}

// A chart's serial number and its start as local wall-clock time.
struct ChartKey {
    std::optional<QString> serial;
    ChartTime start;
    bool operator==(const ChartKey& o) const { return serial == o.serial && start == o.start; }
};

std::vector<ChartKey> chart_keys() {
    std::vector<ChartKey> keys;
    for (const auto& [name, entry] : REPORT_SNAPSHOT.charts) {
        const ChartKey key{entry.serial, get_localdt_from_ts(entry.chart_dt_start)};
        // Charts with the same serial and local start collapse into one key, so they produce one
        // match and at most one "missing" line.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// When several certificates cover a chart, the one highest in the list wins.
const StoredCert* first_covering(const std::vector<StoredCert>& certs, const ChartKey& key) {
    for (const StoredCert& cert : certs) {
        if (cert.covers(key.serial, key.start)) {
            return &cert;
        }
    }
    return nullptr;
}

void update_save_button() {
    save_button()->setEnabled(CURRENT.flag_editing_cal_cert_fields && form_complete());
}

// Opens or closes the detail fields; closing reloads the current certificate's stored
// details, which drops unsaved edits.
void set_editing(bool on) {
    set_filter("flag_editing_cal_cert_fields", on);
    serial_edit()->setEnabled(on);
    start_edit()->setEnabled(on);
    end_edit()->setEnabled(on);
    edit_button()->setText(on ? QStringLiteral("Cancel") : QStringLiteral("Edit details"));
    if (on) {
        return;
    }
    // Closing edit mode re-enables the list, which an add had disabled, and turns save off.
    QListWidget* list = stored_list();
    list->setEnabled(true);
    save_button()->setEnabled(false);
    // The row is remembered because the reload clears the list. Setting it again fires
    // _selected_cert_changed, which refills the inputs from the stored values; that is how unsaved
    // edits are dropped.
    const int row = list->currentRow();
    refresh_list_stored_pdfs();
    list->setCurrentRow(row);
}

// The whole file packed, or none after telling the user why it cannot be taken. A file of
// hundreds of pages takes seconds to read, check and pack: that is done beside the window.
std::optional<QByteArray> read_certificate_file(const QString& path, const QString& name) {
    // At most one of the three members is set: the packed bytes on success, or the reason for the
    // failure.
    struct Taken {
        std::optional<QByteArray> packed;
        std::optional<QString> unreadable, not_pdf;
    };
    // The worker captures only its own copy of the path and touches no widget; the messages are
    // shown after it returns.
    const Taken taken =
        run_beside_window<Taken>(QStringLiteral("Reading %1").arg(excerpt(name)), [path] {
            Taken t;
            QByteArray content;
            try {
                // The read is capped at MAX_STORED_FILE_BYTES. The FileReadError text becomes the
                // reason shown to the user.
                content = read_regular_file(path, MAX_STORED_FILE_BYTES);
            } catch (const FileReadError& e) {
                t.unreadable = QString::fromUtf8(e.what());
                return t;
            }
            QString why;
            if (!is_readable_pdf(content, &why)) {
                t.not_pdf = why;
                return t;
            }
            t.packed = compress_file(content);
            return t;
        });
    if (taken.unreadable) {
        InfoMessage(QStringLiteral("The file \"%1\" cannot be read (%2), so it was not taken as "
                                   "a certificate.")
                        .arg(name, *taken.unreadable));
    } else if (taken.not_pdf) {
        InfoMessage(QStringLiteral("The file \"%1\" is not a PDF document that can be read, so "
                                   "it was not taken as a certificate.\n(%2)")
                        .arg(name, *taken.not_pdf));
    }
    // The result is none after either message, and the caller then leaves cert_data as it was.
    return taken.packed;
}

// A failed write leaves the form as it was, so the same save can be tried again.
template <class Fn>
void write_certificate(Fn write) {
    try {
        write();
    } catch (const DatabaseError& e) {
        // Rethrowing skips the caller's reload, set_editing(false) and cert_data resets, which is
        // what keeps the form and the pending file for another try.
        throw std::runtime_error(
            QStringLiteral("The certificate was not saved; its details stay in the form to try "
                           "again.\n%1")
                .arg(QString::fromUtf8(e.what()))
                .toStdString());
    }
}

}  // namespace

void refresh_list_stored_pdfs() {
    QListWidget* list = stored_list();
    list->clear();
    for (const Record& row : list_calibrations(*db_reports_data)) {
        const QString serial = to_text(row[QStringLiteral("serial_number")]);
        const QString from = to_text(row[QStringLiteral("valid_from")]);
        const QString to = to_text(row[QStringLiteral("valid_to")]);
        // The item text looks like "A123 - 2024-03-01 - 2024-03-31". The UserRole map keeps the id
        // and file name that the text leaves out.
        auto* item = new QListWidgetItem(QStringLiteral("%1 - %2 - %3").arg(serial, from, to));
        item->setData(Qt::UserRole,
                      QVariantMap{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(
                                                             to_int(row[QStringLiteral("id")]))},
                                  {QStringLiteral("name"), to_text(row[QStringLiteral("name")])},
                                  {QStringLiteral("serial_number"), serial},
                                  {QStringLiteral("valid_from"), from},
                                  {QStringLiteral("valid_to"), to}});
        list->addItem(item);
    }
    // Matching runs after every reload, so it always works on the list just loaded.
    refresh_autocert();
}

void refresh_autocert() {
    QListWidget* matched = matched_list();
    QLabel* status = widget<QLabel>(QStringLiteral("label_autocert_status"));
    matched->clear();
    // With no charts, the cert_ids filter is emptied and the matched list stays empty.
    if (REPORT_SNAPSHOT.charts.empty()) {
        set_filter("cert_ids", std::vector<std::int64_t>{});
        status->setText(AUTOCERT_WAITING);
        return;
    }
    const std::vector<StoredCert> certs = stored_certs();
    std::vector<std::int64_t> ids;
    QString missing;
    for (const ChartKey& key : chart_keys()) {
        const StoredCert* cert = first_covering(certs, key);
        if (!cert) {
            // One line is added for each chart key with no covering certificate; a missing serial
            // is shown as an empty text.
            missing += QStringLiteral("\n            Serial No. %1 - Date %2")
                           .arg(key.serial.value_or(QString()), key.start.format("%Y-%m-%d"));
            continue;
        }
        // A certificate that covers several charts is listed and counted once. The ids keep the
        // order of their first match.
        if (matched->findItems(cert->text, Qt::MatchExactly).isEmpty()) {
            matched->addItem(cert->text);
        }
        if (std::find(ids.begin(), ids.end(), cert->id) == ids.end()) {
            ids.push_back(cert->id);
        }
    }
    // The ids are published even when some charts went unmatched, so the report still gets the
    // certificates that were found.
    set_filter("cert_ids", ids);
    if (missing.isEmpty()) {
        status->setText(AUTOCERT_OK);
        return;
    }
    status->setText(AUTOCERT_NOTFOUND);
    // The missing charts are appended as one final multi-line item below the matched certificates.
    matched->addItem(MISSING_HEAD + missing + QLatin1Char('\n'));
}

std::optional<QByteArray> get_cert_bytes(std::int64_t cert_id) {
    return get_cert_bytes(*db_reports_data, cert_id);
}

void _browse_pdf() {
    const QString path =
        get_open_file_name(QStringLiteral("Select PDF file"), QStringLiteral("PDF files (*.pdf)"));
    // An empty path means the dialog was cancelled. Any pending file is dropped, while the inputs
    // keep what they show.
    if (path.isEmpty()) {
        cert_data.compressed_bytes.reset();
        cert_data.name.reset();
        return;
    }
    // The name is the text after the last '/'. With no '/', lastIndexOf returns -1 and the whole
    // path is taken.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The bytes read now are the ones saved, whatever becomes of the file meanwhile.
    const std::optional<QByteArray> packed = read_certificate_file(path, name);
    if (!packed) {
        return;
    }
    cert_data.compressed_bytes = packed;
    cert_data.name = name;
    top_label()->setText(ADDING_TEXT);
    bottom_label()->setText(name);
    // A disabled list marks an add in progress; _save_cert_clicked tells an add from an edit by
    // checking list->isEnabled().
    stored_list()->setEnabled(false);
    serial_edit()->clear();
    // Resetting the dates fires their change handlers, which store CERT_DATE_NOT_SET in cert_data,
    // so save stays off until both dates are chosen.
    start_edit()->setDate(CERT_DATE_NOT_SET);
    end_edit()->setDate(CERT_DATE_NOT_SET);
    edit_button()->setEnabled(true);
    // Browsing while already in edit mode keeps that mode rather than toggling it off.
    if (!CURRENT.flag_editing_cal_cert_fields) {
        set_editing(true);
    }
}

void _cert_field_changed(const QString& field, const CertFieldValue& value) {
    if (field == QLatin1String("serial_number")) {
        // std::get throws if the variant holds the other type. The connections in
        // setup_certificates pass a QString for the serial and a QDate for the dates.
        cert_data.serial_number = std::get<QString>(value);
    } else if (field == QLatin1String("valid_from")) {
        cert_data.valid_from = std::get<QDate>(value);
    } else if (field == QLatin1String("valid_to")) {
        cert_data.valid_to = std::get<QDate>(value);
    } else {
        throw std::invalid_argument(
            QStringLiteral("unknown certificate field %1").arg(field).toStdString());
    }
    update_save_button();
}

void _selected_cert_changed() {
    // Clearing the list can leave no current item; the form is then left as it was.
    const QListWidgetItem* item = stored_list()->currentItem();
    if (!item) {
        return;
    }
    const QVariantMap data = item->data(Qt::UserRole).toMap();
    // Setting the inputs fires their change handlers, so cert_data then holds the selected
    // certificate's values.
    serial_edit()->setText(data.value(QStringLiteral("serial_number")).toString());
    start_edit()->setDate(parse_cert_date(data.value(QStringLiteral("valid_from")).toString()));
    end_edit()->setDate(parse_cert_date(data.value(QStringLiteral("valid_to")).toString()));
    edit_button()->setEnabled(true);
    top_label()->setText(DETAILS_TEXT);
    bottom_label()->setText(data.value(QStringLiteral("name")).toString());
}

void _edit_or_cancel_cert_clicked() {
    // The button reads "Cancel" exactly while edit mode is on, so pressing it in that mode is a
    // cancel.
    const bool cancel = CURRENT.flag_editing_cal_cert_fields;
    if (cancel) {
        // Cancel abandons an add: a file kept pending would be inserted by the next save,
        // whichever certificate is shown then.
        cert_data.compressed_bytes.reset();
        cert_data.name.reset();
    }
    set_editing(!cancel);
    // After a cancel with no row selected there is nothing to reload, so the form is blanked and
    // Edit is disabled.
    if (cancel && !stored_list()->currentItem()) {
        top_label()->setText(DETAILS_TEXT);
        bottom_label()->clear();
        serial_edit()->clear();
        start_edit()->setDate(CERT_DATE_NOT_SET);
        end_edit()->setDate(CERT_DATE_NOT_SET);
        edit_button()->setEnabled(false);
    }
}

void _save_cert_clicked() {
    if (!form_complete()) {
        return;
    }
    // Equal dates pass, which gives a certificate that is valid for a single day.
    if (*cert_data.valid_from > *cert_data.valid_to) {
        InfoMessage(QStringLiteral("Please enter the correct valid dates."));
        return;
    }
    const QString from = date_text(*cert_data.valid_from);
    const QString to = date_text(*cert_data.valid_to);
    const QString serial = *cert_data.serial_number;
    QListWidget* list = stored_list();
    // A pending file means an add, which inserts a new row whatever row may be selected.
    if (cert_data.compressed_bytes) {
        write_certificate([&] {
            insert_packed_calibration(*db_reports_data, *cert_data.compressed_bytes, from, to,
                                      serial, cert_data.name.value_or(QString()));
        });
        refresh_list_stored_pdfs();
        // The top row is selected, which is where the newest-first list puts the new certificate.
        list->setCurrentRow(0);
    } else {
        // Without a file, an add whose browse was cancelled has nothing to save; and the
        // details shown belong to no stored certificate, which must not take them.
        const QListWidgetItem* item = list->isEnabled() ? list->currentItem() : nullptr;
        if (!item) {
            if (!list->isEnabled()) {
                InfoMessage(
                    QStringLiteral("No certificate file is chosen: please choose the "
                                   "PDF file again with the browse button."));
            }
            return;
        }
        // The id comes from the item's UserRole map that refresh_list_stored_pdfs stored.
        const std::int64_t id = item->data(Qt::UserRole).toMap().value("id").toLongLong();
        const int row = list->currentRow();
        write_certificate([&] { update_calibration(*db_reports_data, id, from, to, serial); });
        refresh_list_stored_pdfs();
        list->setCurrentRow(row);
    }
    // This is reached only after a successful write, and it leaves edit mode with no pending file.
    set_editing(false);
    list->setEnabled(true);
    cert_data.compressed_bytes.reset();
    cert_data.name.reset();
}

void _help_calcert_clicked() {
    InfoMessage(HELP_TEXT);
}

void setup_certificates() {
    // Clears any pending file and input values left over from an earlier setup.
    cert_data = CertData{};
    on(widget<QToolButton>(QStringLiteral("btn_browse_pdf")), &QToolButton::clicked, "_browse_pdf",
       [](bool) { _browse_pdf(); });
    bottom_label()->setText(QString());
    // The field handlers are connected before the list is filled and selected, so every later
    // programmatic change of the inputs reaches cert_data.
    on(serial_edit(), &QLineEdit::textChanged, "_cert_field_changed",
       [](const QString& text) { _cert_field_changed(QStringLiteral("serial_number"), text); });
    on(start_edit(), &QDateEdit::dateChanged, "_cert_field_changed",
       [](const QDate& date) { _cert_field_changed(QStringLiteral("valid_from"), date); });
    on(end_edit(), &QDateEdit::dateChanged, "_cert_field_changed",
       [](const QDate& date) { _cert_field_changed(QStringLiteral("valid_to"), date); });
    on(stored_list(), &QListWidget::itemSelectionChanged, "_selected_cert_changed",
       [] { _selected_cert_changed(); });
    refresh_list_stored_pdfs();
    on(edit_button(), &QPushButton::clicked, "_edit_or_cancel_cert_clicked",
       [](bool) { _edit_or_cancel_cert_clicked(); });
    on(save_button(), &QPushButton::clicked, "_save_cert_clicked",
       [](bool) { _save_cert_clicked(); });
    on(widget<QToolButton>(QStringLiteral("btn_help_calcert")), &QToolButton::clicked,
       "_help_calcert_clicked", [](bool) { _help_calcert_clicked(); });
}

}  // namespace qx
