#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "store/db.h"
#include "store/ordered_map.h"

namespace qx {

// The tool's own database: certificates, attachments, the logo, settings and the
// report history. Every function takes the handle so that tests can use their own.
inline const QString REPORTTOOL_DB_FILE = QStringLiteral("reporttool.db");

// Opens (or creates) the file and creates the five tables when the probe on
// attachments fails. Throws DatabaseError when the file cannot be used.
std::unique_ptr<DB> open_reporttool_db(const QString& path = REPORTTOOL_DB_FILE);

// Settings: the name alone is the key, whatever the kind.
void write_setting(DB& db, const QString& name, const QString& type, const QString& value);
void write_version_record(DB& db);
// Deletes the stored title-field defaults whose names are not among `keep`.
void delete_title_fields_except(DB& db, const QStringList& keep);
// The settings of one kind, name to value, in the order they were last written.
OrderedMap<QString, QString> get_preferences(DB& db, const QString& type = "title_fields");
// The kind a setting of that name is stored as; none when there is none.
std::optional<QString> setting_type(DB& db, const QString& name);

// Calibration certificates. Dates are "YYYY-MM-DD" texts.
// The same with the file packed by compress_file already.
std::int64_t insert_packed_calibration(DB& db, const QByteArray& packed, const QString& valid_from,
                                       const QString& valid_to, const QString& serial_number,
                                       const QString& name);
std::int64_t insert_calibration(DB& db, const QByteArray& pdf, const QString& valid_from,
                                const QString& valid_to, const QString& serial_number,
                                const QString& name);
void update_calibration(DB& db, std::int64_t id, const QString& valid_from, const QString& valid_to,
                        const QString& serial_number);
Rows list_calibrations(DB& db);
std::optional<QByteArray> get_cert_bytes(DB& db, std::int64_t cert_id);

// Attachments: removing one keeps its row and drops its file.
// The same with the file packed by compress_file already.
std::int64_t insert_packed_attachment(DB& db, const QString& name, const QByteArray& packed,
                                      const QString& datetime);
std::int64_t insert_attachment(DB& db, const QString& name, const QByteArray& pdf,
                               const QString& datetime);
void remove_attachment(DB& db, std::int64_t id);
Rows list_attachments(DB& db);
std::optional<QByteArray> get_attachment_bytes(DB& db, std::int64_t attach_id);

// The company logo: at most one row.
void delete_logos(DB& db);
void insert_logo(DB& db, const QByteArray& png, const QString& name);
std::optional<QByteArray> get_logo_bytes(DB& db);

// Report history: removing a report only marks its row.
std::int64_t insert_report(DB& db, const QString& name, const QString& report_date,
                           const QString& snapshot_json);
void mark_report_deleted(DB& db, std::int64_t id);
// The reports not deleted, newest first; each row's report_snapshot_json is the stored
// bytes as they are (see report_document).
Rows list_reports(DB& db);
// The same without the documents, which may take a gigabyte in all: id, name, report_date
// and document_bytes (the stored document's length).
Rows list_report_names(DB& db);
// The document of the report `id` as report_document gives it; none when it is removed.
std::optional<QByteArray> stored_report_document(DB& db, std::int64_t id);
// A listed report's document as stored: text that is not UTF-8 stays so, for the reader
// to refuse, rather than open with its letters replaced.
QByteArray report_document(const Record& row);

}  // namespace qx
