/*
 * Generates the PDF of the composed report, records it in the reports history, and opens or
 * removes reports from that history. Generation first completes REPORT_SNAPSHOT from the window
 * and the stored certificate and attachment files. It then saves the PDF and stores the snapshot
 * document as a history row, and only after that refreshes the list and tells the user. Opening
 * reads and checks a stored document into a copy, asks before work in no generated report is
 * replaced, and then swaps the copy into REPORT_SNAPSHOT and the tables. If a step fails there,
 * the earlier composition is put back. setup_history_and_generation wires the list and buttons and
 * fills the list once.
 */
#include "app/history.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "app/attachments.h"
#include "app/certificates.h"
#include "app/channel_selection.h"
#include "app/draft.h"
#include "app/fields.h"
#include "app/globals.h"
#include "app/progress.h"
#include "app/report_charts.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "pdf/pdf_report.h"
#include "report/manifest.h"
#include "report/report_file_name.h"
#include "store/local_time.h"
#include "store/reporttool_db.h"

namespace qx {

namespace {

// The key of the flag in each controller selector entry's QVariantMap, set by
// select_report_controller and read by opens_as_multi_db.
const QString MULTI_DB_KEY = QStringLiteral("flag_multi_db");

QListWidget* history_list() {
    return widget<QListWidget>(QStringLiteral("list_old_reports"));
}

// Both buttons act on the selected row: every refresh of the list disables them, and a new
// selection enables them.
void enable_history_buttons(bool enabled) {
    widget<QPushButton>(QStringLiteral("btn_open_report"))->setEnabled(enabled);
    widget<QPushButton>(QStringLiteral("btn_remove_report"))->setEnabled(enabled);
}

// The files the report carries, read before anything is written, so that a file that
// cannot be read stops the generation with its name.
Completion completion_from_window() {
    // Each missing file throws a runtime_error with the certificate id or attachment name, before
    // the save dialog and before any file is written.
    Completion c = completion_fields_from_window();
    c.logo_bytes = get_logo_bytes(*db_reports_data);
    // The certificate bytes follow the order of CURRENT.cert_ids, the same order certificate_names
    // gives its names in.
    for (std::int64_t id : CURRENT.cert_ids) {
        const std::optional<QByteArray> pdf = get_cert_bytes(*db_reports_data, id);
        if (!pdf) {
            throw std::runtime_error(
                QStringLiteral("the stored certificate %1 has no file").arg(id).toStdString());
        }
        c.cert_bytes.push_back(*pdf);
    }
    for (const auto& [id, name] : ticked_attachments()) {
        const std::optional<QByteArray> pdf = get_attachment_bytes(*db_reports_data, id);
        if (!pdf) {
            throw std::runtime_error(
                QStringLiteral("the attachment %1 has no file").arg(name).toStdString());
        }
        c.attach_bytes.push_back(*pdf);
    }
    return c;
}

// The stored file names of certificates, to name one that cannot be appended; the report
// adds the word "certificate" itself.
std::vector<QString> certificate_names(const std::vector<std::int64_t>& ids) {
    // One name for each id, so the names line up with the certificate bytes by index. An id with
    // no stored row gets the empty text, and where ids repeat in the rows, the last matching row
    // names it.
    std::vector<QString> names;
    const Rows stored = list_calibrations(*db_reports_data);
    for (std::int64_t id : ids) {
        QString name;
        for (const Record& row : stored) {
            if (to_int(row[QStringLiteral("id")]) == id) {
                name = to_text(row[QStringLiteral("name")]);
            }
        }
        names.push_back(name);
    }
    return names;
}

// A controller already in the selector opens as its entry says; another as stored.
bool opens_as_multi_db(const QString& id, bool stored) {
    const auto* combo = widget<QComboBox>(QStringLiteral("combo_controller_id"));
    const int index = combo->findText(id);
    // The flag stored in the report is used only when the selector has no entry for that
    // controller text.
    return index >= 0 ? combo->itemData(index).toMap().value(MULTI_DB_KEY).toBool() : stored;
}

// The controllers opening selects (the report's, then its first chart's) must open, or
// the report is refused before anything changes.
void check_controllers(const ReportSnapshot& report) {
    // The report's own controller is checked first, then the first chart's in the order of the
    // snapshot's charts; an empty id is skipped.
    std::vector<std::pair<QString, bool>> needed = {
        {report.controller_id.value_or(QString()), report.flag_multi_db.value_or(false)}};
    if (!report.charts.empty()) {
        const ChartEntry& first = report.charts.begin()->second;
        needed.emplace_back(first.controller_id, first.flag_multi_db.value_or(false));
    }
    for (const auto& [id, stored_multi_db] : needed) {
        if (id.isEmpty()) {
            continue;
        }
        if (const std::optional<QString> reason =
                controller_unavailable(id, opens_as_multi_db(id, stored_multi_db))) {
            // Thrown as a SnapshotError so that open_report_document adds the report's name, as it
            // does for a document that cannot be read.
            throw SnapshotError(QStringLiteral("its controller %1 cannot be opened: %2")
                                    .arg(excerpt(id), *reason)
                                    .toStdString());
        }
    }
}

// What opening a report replaces, kept to put back when opening fails halfway.
struct Composition {
    // A copy of the whole snapshot, including the charts, which put_back restores together with
    // the lists built from it.
    ReportSnapshot snapshot;
    std::vector<std::int64_t> cert_ids;
    FieldRows title_rows;
    FieldRows appendix_rows;
};

Composition current_composition() {
    return Composition{REPORT_SNAPSHOT, CURRENT.cert_ids,
                       rows_of_table(QStringLiteral("table_title_fields")),
                       rows_of_table(QStringLiteral("table_appendix_fields"))};
}

void put_back(const Composition& before) {
    // The snapshot and certificate ids are restored before the refreshes that draw from them.
    REPORT_SNAPSHOT = before.snapshot;
    refresh_list_report_charts();
    CURRENT.cert_ids = before.cert_ids;
    refresh_autocert();
    refresh_table_fields(fields_from_rows(before.title_rows), QStringLiteral("table_title_fields"));
    refresh_table_fields(fields_from_rows(before.appendix_rows),
                         QStringLiteral("table_appendix_fields"));
}

// Adds the report to the history; why it could not be, if so.
std::optional<QString> add_to_history(const QString& name) {
    try {
        // The time is passed in microseconds since the epoch, the unit report_date_text expects.
        insert_report(*db_reports_data, name,
                      report_date_text(QDateTime::currentMSecsSinceEpoch() * 1000),
                      QString::fromUtf8(write_snapshot_document(REPORT_SNAPSHOT)));
    } catch (const std::exception& e) {
        // Any exception from the insert becomes the returned reason, so the caller still tells the
        // user the PDF was saved.
        return excerpt(QString::fromUtf8(e.what()), 300);
    }
    return std::nullopt;
}

void select_report_controller(const ReportSnapshot& report) {
    auto* combo = widget<QComboBox>(QStringLiteral("combo_controller_id"));
    const QString id = report.controller_id.value_or(QString());
    // A controller the selector does not list is added with the report's stored flag, so
    // setCurrentText below finds it and later look-ups read that flag.
    if (combo->findText(id) < 0) {
        combo->addItem(id, QVariantMap{{MULTI_DB_KEY, report.flag_multi_db.value_or(false)}});
    }
    combo->setCurrentText(id);
}

}  // namespace

Completion completion_fields_from_window() {
    Completion c;
    c.serial = CURRENT.serial;
    c.controller_id = CURRENT.controller_id;
    c.flag_multi_db = CURRENT.flag_multi_db;
    c.title_rows = rows_of_table(QStringLiteral("table_title_fields"));
    c.appendix_rows = rows_of_table(QStringLiteral("table_appendix_fields"));
    return c;
}

QString report_date_text(std::int64_t epoch_us) {
    // The wall-clock time of the offset named: the text stands for the instant of saving
    // even after the clock changed while the program ran.
    const ChartTime local{epoch_us + std::int64_t(LOCAL_TZ) * ChartTime::US_PER_SECOND};
    return iso_datetime_text(local) + format_utc_offset(LOCAL_TZ);
}

void refresh_list_report_contents() {
    QListWidget* list = widget<QListWidget>(QStringLiteral("list_report_contents"));
    list->clear();
    for (const auto& [name, entry] : REPORT_SNAPSHOT.charts) {
        list->addItem(QStringLiteral("- Chart: %1").arg(name));
    }
    const QString status = widget<QLabel>(QStringLiteral("label_autocert_status"))->text();
    // Certificates are listed only when the auto-certificate status label reads OK or waiting; any
    // other status shows a red warning with the current serial number instead.
    if (status == AUTOCERT_OK || status == AUTOCERT_WAITING) {
        const QListWidget* matched = widget<QListWidget>(QStringLiteral("list_autocert"));
        for (int row = 0; row < matched->count(); ++row) {
            list->addItem(
                QStringLiteral("- Calibration certificate: %1").arg(matched->item(row)->text()));
        }
    } else {
        auto* missing = new QListWidgetItem(
            QStringLiteral("\n(!) Missing calibration certificate: \n            You will need a "
                           "calibration certificate for the \n            controller with the "
                           "following Serial Number(s):\n            - %1\n")
                .arg(CURRENT.serial.value_or(QString())),
            list);
        missing->setForeground(Qt::red);
    }
    for (const auto& [id, name] : ticked_attachments()) {
        list->addItem(QStringLiteral("- Attachment: %1").arg(name));
    }
}

void _generate_report_clicked() {
    // A report with no charts is refused before anything is completed or asked.
    if (REPORT_SNAPSHOT.chart_count() == 0) {
        InfoMessage(QStringLiteral("Please add charts before generating a report."));
        return;
    }
    // This may throw, naming a missing certificate or attachment file, before the user is asked
    // for a file name.
    complete_snapshot(REPORT_SNAPSHOT, completion_from_window());
    const QString chosen =
        get_save_file_name(QStringLiteral("Save PDF file"), QStringLiteral("PDF files (*.pdf)"),
                           proposed_report_name(REPORT_SNAPSHOT));
    if (chosen.isEmpty()) {
        return;
    }
    // The chosen name with the PDF extension, used as the path for the checks and the save.
    const QString path = with_pdf_extension(chosen);
    // The dialog asked about replacing the name as typed, not the one with ".pdf".
    if (path != chosen && QFileInfo::exists(path) &&
        !InfoMessage(QStringLiteral("The file %1 already exists. Replace it?").arg(path), true)
             .accepted) {
        return;
    }
    // The text after the last slash; with no slash, lastIndexOf gives -1 and the whole path is
    // kept.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    std::optional<QString> not_recorded;
    // Charts whose readings could not be read (a logger holding the file locked): the
    // report is made all the same, without their data digest, and the user is told.
    QStringList unread;
    {
        BusyCursor busy;
        // Three steps, matched by the three work.step calls below.
        SlowWork work(QStringLiteral("Generating the report %1").arg(excerpt(name)), 3);
        PDFReport report(REPORT_SNAPSHOT, QStringLiteral("Template 1"));
        report.cert_names = certificate_names(CURRENT.cert_ids);
        for (const auto& [id, attachment] : ticked_attachments()) {
            report.attach_names.push_back(attachment);
        }
        work.step();
        // Reading a long chart's readings for the data the report carries can take seconds.
        report.while_waiting([&work](double charts_read) { work.waiting(charts_read); });
        report.save_file(path);
        // Every chart whose readings could not be read adds one line. The advice depends on
        // whether the reason is readings_too_long, which asks for a shorter range or fewer curves.
        for (const ChartManifest& chart : report.data.get().data.manifest.charts) {
            if (chart.unread) {
                unread << QStringLiteral(
                              "The readings of the chart \"%1\" were not read, so it "
                              "cannot be checked: %2. %3")
                              .arg(excerpt(chart.name), *chart.unread,
                                   *chart.unread == readings_too_long()
                                       ? QStringLiteral("Choose a shorter range or fewer "
                                                        "curves for it to be checked.")
                                       : QStringLiteral("Generate the report again once the "
                                                        "file can be read."));
            }
        }
        work.step();
        // Recorded before the user is told, so that no record is lost while the message waits.
        not_recorded = add_to_history(name);
        work.step();
    }
    // The report is saved whatever happens to the list: the user is told so, and it opens.
    const std::optional<QString> not_listed = failure_of([] { refresh_list_old_reports(); });
    QString saved = not_recorded ? QStringLiteral(
                                       "The report was saved to %1, but it could not "
                                       "be added to the history: %2")
                                       .arg(path, *not_recorded)
                                 : QStringLiteral("Report \"%1\" has been saved.").arg(path);
    if (!unread.isEmpty()) {
        saved += QStringLiteral("\n\n") + unread.join(QLatin1Char('\n'));
    }
    // A list that could not be read again is mentioned only when the report was recorded, since a
    // recording failure already says the history lacks it.
    if (not_listed && !not_recorded) {
        saved += QStringLiteral("\n\nThe list of generated reports could not be read again: %1")
                     .arg(*not_listed);
    }
    InfoMessage(saved);
    // Told separately, with the absolute path, so the user can still find the saved file.
    if (!open_with_default_app(path)) {
        InfoMessage(QStringLiteral("No program to show PDF files could be started. The report is "
                                   "saved as %1")
                        .arg(QFileInfo(path).absoluteFilePath()));
    }
}

void refresh_list_old_reports() {
    QListWidget* list = history_list();
    // Without the documents: one is read when its report is opened. A failure leaves the
    // list as it is.
    const Rows reports = list_report_names(*db_reports_data);
    // Cleared only after the rows were read, so a failing read throws before the list loses its
    // items.
    list->clear();
    for (const Record& row : reports) {
        const QString name = to_text(row[QStringLiteral("name")]);
        const QString date = to_text(row[QStringLiteral("report_date")]);
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 - %2").arg(
                name, date.left(19).replace(QLatin1Char('T'), QLatin1Char(' '))),
            list);
        // The row's id, name and full date are kept on the item, for opening and removing the
        // report without reading the list again.
        item->setData(Qt::UserRole,
                      QVariantMap{{QStringLiteral("id"),
                                   static_cast<qlonglong>(to_int(row[QStringLiteral("id")]))},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("report_date"), date}});
    }
    enable_history_buttons(false);
}

// Steps of opening once the report has been read and checked.
void show_opened_report(const ReportSnapshot& opened) {
    // The controller is selected before the chart list is refreshed, and the certificate ids are
    // set before refresh_autocert, which reads them.
    REPORT_SNAPSHOT = opened;
    select_report_controller(REPORT_SNAPSHOT);
    refresh_list_report_charts();
    auto* charts = widget<QListWidget>(QStringLiteral("list_report_charts"));
    if (charts->count() > 0) {
        charts->setCurrentRow(0);
    }
    CURRENT.cert_ids = REPORT_SNAPSHOT.cert_ids;
    refresh_autocert();
    // Generation puts the serial number and the unit in front of the title fields, so they are
    // dropped before the table shows them and are not carried into the next generation.
    REPORT_SNAPSHOT.title_fields.erase(SERIAL_NO_FIELD);
    REPORT_SNAPSHOT.title_fields.erase(TEMPERATURE_UNIT_FIELD);
    refresh_table_fields(REPORT_SNAPSHOT.title_fields, QStringLiteral("table_title_fields"));
    refresh_table_fields(REPORT_SNAPSHOT.appendix_fields, QStringLiteral("table_appendix_fields"));
    charts->setEnabled(true);
}

bool open_report_document(const QString& name, const QByteArray& document) {
    // Read and checked whole before anything changes: a report that cannot be opened
    // changes nothing.
    SlowWork work(QStringLiteral("Opening the report %1").arg(excerpt(name)), 3);
    // The document is read into a copy of the current snapshot, so REPORT_SNAPSHOT stays untouched
    // until show_opened_report.
    ReportSnapshot opened = REPORT_SNAPSHOT;
    try {
        read_snapshot_document(document, opened);
        work.step();
        check_controllers(opened);
        work.step();
    } catch (const SnapshotError& e) {
        // Both a document that cannot be read and a controller that cannot be opened are rethrown
        // with the report's name; nothing has changed yet.
        throw SnapshotError(QStringLiteral("The report %1 cannot be opened: %2")
                                .arg(excerpt(name), QString::fromUtf8(e.what()))
                                .toStdString());
    }
    // Asked only after the checks, so the user is never asked about a report that could not be
    // opened; a refusal returns false with nothing changed.
    if (!confirm_replacing_composed_report(name)) {
        return false;
    }
    // Taken right before the first change, to restore the charts, certificates and both tables.
    const Composition before = current_composition();
    try {
        show_opened_report(opened);
        work.step();
    } catch (...) {
        put_back(before);
        throw;
    }
    // A step that failed inside (its message follows) undoes the opening.
    if (failure_pending()) {
        put_back(before);
        return false;
    }
    work.finish();
    auto* pages = widget<QStackedWidget>(QStringLiteral("tab_widget"));
    _move(-pages->currentIndex());
    return true;
}

void _open_old_report_clicked() {
    const QListWidgetItem* item = history_list()->currentItem();
    if (!item) {
        return;
    }
    const QVariantMap record = item->data(Qt::UserRole).toMap();
    const QString name = record.value(QStringLiteral("name")).toString();
    const std::optional<QByteArray> document =
        stored_report_document(*db_reports_data, record.value(QStringLiteral("id")).toLongLong());
    // stored_report_document found no document for the id, so the list is read again and the user
    // is told.
    if (!document) {  // removed by another window meanwhile
        refresh_list_old_reports();
        InfoMessage(QStringLiteral("The report %1 is no longer in the history.").arg(name));
        return;
    }
    if (open_report_document(name, *document)) {
        InfoMessage(QStringLiteral("Loaded report %1").arg(name));
    }
}

void _remove_old_report_clicked() {
    const QListWidgetItem* item = history_list()->currentItem();
    if (!item) {
        return;
    }
    const QVariantMap record = item->data(Qt::UserRole).toMap();
    if (!InfoMessage(QStringLiteral("Remove report %1 (%2) from history? \nThis action can't be "
                                    "undone.")
                         .arg(record.value(QStringLiteral("name")).toString(),
                              record.value(QStringLiteral("report_date")).toString().left(19)),
                     true)
             .accepted) {
        return;
    }
    // The report is marked deleted rather than erased, and the list is read again without it.
    mark_report_deleted(*db_reports_data, record.value(QStringLiteral("id")).toLongLong());
    refresh_list_old_reports();
}

void setup_history_and_generation() {
    QListWidget* list = history_list();
    on(list, &QListWidget::itemSelectionChanged, "history_selection_changed",
       [] { enable_history_buttons(true); });
    auto* open = widget<QPushButton>(QStringLiteral("btn_open_report"));
    // A double-click clicks the open button, so it takes the same path as a click.
    on(list, &QListWidget::itemDoubleClicked, "history_double_clicked",
       [open](QListWidgetItem*) { open->click(); });
    // The list is filled once at setup; afterwards each generation or removal fills it again.
    refresh_list_old_reports();
    on(widget<QPushButton>(QStringLiteral("btn_generate_report")), &QPushButton::clicked,
       "_generate_report_clicked", [](bool) { _generate_report_clicked(); });
    on(open, &QPushButton::clicked, "_open_old_report_clicked",
       [](bool) { _open_old_report_clicked(); });
    on(widget<QPushButton>(QStringLiteral("btn_remove_report")), &QPushButton::clicked,
       "_remove_old_report_clicked", [](bool) { _remove_old_report_clicked(); });
}

}  // namespace qx
