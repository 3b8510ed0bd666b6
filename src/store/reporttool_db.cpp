/*
 * Keeps the tool's own SQLite file: its five tables, and small functions that each run one
 * statement through DB. Certificates, attachments and logos are stored packed by compress_file,
 * and first_blob unpacks them on the way out. Removal is soft for attachments and reports.
 * remove_attachment nulls the blob, which list_attachments and get_attachment_bytes then skip.
 * mark_report_deleted sets a flag, which the report queries filter on. Report documents are read
 * cast to BLOB, so their bytes arrive undecoded for report_document.
 */
#include "store/reporttool_db.h"

#include "store/compressed_file.h"
#include "store/version.h"

namespace qx {

namespace {

// Each statement uses IF NOT EXISTS, so running all of them on a file that already has some of the
// tables only adds the missing ones.
const char* const CREATE_TABLES[] = {
    "CREATE TABLE IF NOT EXISTS calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "certificate_pdf_blob BLOB NOT NULL, valid_from INTEGER, valid_to INTEGER, "
    "serial_number TEXT, name TEXT)",
    "CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "name TEXT, report_date TEXT, deleted INTEGER, report_snapshot_json TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS logos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "logo_png_blob BLOB NOT NULL, name TEXT)",
    "CREATE TABLE IF NOT EXISTS settings (name TEXT NOT NULL PRIMARY KEY, value TEXT, "
    "type TEXT)",
    "CREATE TABLE IF NOT EXISTS attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "attachment_pdf_blob BLOB, name TEXT, datetime TEXT)",
};

// The column is read from the first row only. A blob is unpacked, a NULL or a missing row gives
// none, and any other stored type (text, a number) throws.
std::optional<QByteArray> first_blob(DB& db, const QString& sql, const Values& values,
                                     const QString& column) {
    Rows rows = db.get_rows(sql, values);
    if (rows.empty()) {
        return std::nullopt;
    }
    const Value& blob = rows.front()[column];
    if (auto bytes = std::get_if<QByteArray>(&blob)) {
        return decompress_file(*bytes);
    }
    if (is_null(blob)) {
        return std::nullopt;
    }
    throw std::runtime_error("the stored file is not a valid zlib stream");
}

}  // namespace

std::unique_ptr<DB> open_reporttool_db(const QString& path) {
    auto db = std::make_unique<DB>(path);
    try {
        // A probe that fails for any reason DB reports as DatabaseError, not only a missing table,
        // leads to the creation statements. If those fail too, their error propagates to the
        // caller.
        db->get_rows(QStringLiteral("SELECT 1 FROM attachments"));
    } catch (const DatabaseError&) {
        for (const char* sql : CREATE_TABLES) {
            db->execute(QString::fromLatin1(sql));
        }
    }
    // This check runs after the tables exist, so a read-only file that already holds them is
    // refused here rather than at the first write.
    if (db->read_only()) {
        // Every start records the version; a file we cannot write would fail later.
        throw DatabaseError(QStringLiteral("%1: the file is read-only").arg(path).toStdString());
    }
    return db;
}

void write_setting(DB& db, const QString& name, const QString& type, const QString& value) {
    // Because name is the primary key, OR REPLACE swaps out any existing row of that name,
    // whatever its type. A value stored under another kind is therefore overwritten.
    db.execute(
        QStringLiteral("INSERT OR REPLACE INTO settings (name, type, value) VALUES (?, ?, ?)"),
        {name, type, value});
}

void write_version_record(DB& db) {
    write_setting(db, QStringLiteral("report_tool_version"), QStringLiteral("version"), VERSION);
}

void delete_title_fields_except(DB& db, const QStringList& keep) {
    // With keep = {"a", "b"} the statement becomes "... WHERE type = ? AND name NOT IN (?, ?)"
    // with values title_fields, a, b. With an empty keep, every title_fields row goes.
    QString sql = QStringLiteral("DELETE FROM settings WHERE type = ?");
    Values values{QStringLiteral("title_fields")};
    if (!keep.isEmpty()) {
        QStringList marks;
        for (const QString& name : keep) {
            marks << QStringLiteral("?");
            values.emplace_back(name);
        }
        sql += QStringLiteral(" AND name NOT IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    db.execute(sql, values);
}

OrderedMap<QString, QString> get_preferences(DB& db, const QString& type) {
    OrderedMap<QString, QString> out;
    // Ordering by rowid gives the order of last writing, because INSERT OR REPLACE in
    // write_setting deletes the old row and inserts a new one with a new rowid.
    Rows rows = db.get_rows(
        QStringLiteral("SELECT name, value, type FROM settings WHERE type = ? ORDER BY rowid"),
        {type});
    for (const Record& row : rows) {
        out.set(to_text(row["name"]), to_text(row["value"]));
    }
    return out;
}

std::optional<QString> setting_type(DB& db, const QString& name) {
    const Rows rows =
        db.get_rows(QStringLiteral("SELECT type FROM settings WHERE name = ?"), {name});
    // Name is the primary key, so there is at most one row.
    if (rows.empty()) {
        return std::nullopt;
    }
    return to_text(rows.front()["type"]);
}

std::int64_t insert_packed_calibration(DB& db, const QByteArray& packed, const QString& valid_from,
                                       const QString& valid_to, const QString& serial_number,
                                       const QString& name) {
    return db.execute(
        QStringLiteral("INSERT INTO calibrations (certificate_pdf_blob, valid_from, valid_to, "
                       "serial_number, name) VALUES (?, ?, ?, ?, ?)"),
        {packed, valid_from, valid_to, serial_number, name});
}

std::int64_t insert_calibration(DB& db, const QByteArray& pdf, const QString& valid_from,
                                const QString& valid_to, const QString& serial_number,
                                const QString& name) {
    return insert_packed_calibration(db, compress_file(pdf), valid_from, valid_to, serial_number,
                                     name);
}

void update_calibration(DB& db, std::int64_t id, const QString& valid_from, const QString& valid_to,
                        const QString& serial_number) {
    // Only the dates and the serial number change; the certificate and its name stay as inserted.
    db.execute(QStringLiteral("UPDATE calibrations SET valid_from = ?, valid_to = ?, "
                              "serial_number = ? WHERE id = ?"),
               {valid_from, valid_to, serial_number, id});
}

Rows list_calibrations(DB& db) {
    return db.get_rows(
        QStringLiteral("SELECT id, name, serial_number, valid_from, valid_to "
                       "FROM calibrations ORDER BY id DESC"));
}

std::optional<QByteArray> get_cert_bytes(DB& db, std::int64_t cert_id) {
    return first_blob(
        db, QStringLiteral("SELECT certificate_pdf_blob, name FROM calibrations WHERE id = ?"),
        {cert_id}, QStringLiteral("certificate_pdf_blob"));
}

std::int64_t insert_packed_attachment(DB& db, const QString& name, const QByteArray& packed,
                                      const QString& datetime) {
    return db.execute(QStringLiteral("INSERT INTO attachments (name, attachment_pdf_blob, "
                                     "datetime) VALUES (?, ?, ?)"),
                      {name, packed, datetime});
}

std::int64_t insert_attachment(DB& db, const QString& name, const QByteArray& pdf,
                               const QString& datetime) {
    return insert_packed_attachment(db, name, compress_file(pdf), datetime);
}

void remove_attachment(DB& db, std::int64_t id) {
    // The row stays, so its id and name remain. A NULL blob is what list_attachments filters out,
    // and what makes first_blob return none.
    db.execute(QStringLiteral("UPDATE attachments SET attachment_pdf_blob = NULL WHERE id = ?"),
               {id});
}

Rows list_attachments(DB& db) {
    return db.get_rows(
        QStringLiteral("SELECT id, name, datetime FROM attachments "
                       "WHERE attachment_pdf_blob IS NOT NULL ORDER BY id DESC"));
}

std::optional<QByteArray> get_attachment_bytes(DB& db, std::int64_t attach_id) {
    return first_blob(
        db, QStringLiteral("SELECT attachment_pdf_blob, name FROM attachments WHERE id = ?"),
        {attach_id}, QStringLiteral("attachment_pdf_blob"));
}

void delete_logos(DB& db) {
    db.execute(QStringLiteral("DELETE FROM logos"));
}

void insert_logo(DB& db, const QByteArray& png, const QString& name) {
    db.execute(QStringLiteral("INSERT INTO logos (logo_png_blob, name) VALUES (?, ?)"),
               {compress_file(png), name});
}

std::optional<QByteArray> get_logo_bytes(DB& db) {
    // Takes the oldest row by rowid. Callers keep one logo by calling delete_logos before
    // insert_logo.
    return first_blob(db, QStringLiteral("SELECT logo_png_blob, name FROM logos ORDER BY rowid"),
                      {}, QStringLiteral("logo_png_blob"));
}

std::int64_t insert_report(DB& db, const QString& name, const QString& report_date,
                           const QString& snapshot_json) {
    return db.execute(QStringLiteral("INSERT INTO reports (name, report_date, "
                                     "report_snapshot_json) VALUES (?, ?, ?)"),
                      {name, report_date, snapshot_json});
}

void mark_report_deleted(DB& db, std::int64_t id) {
    db.execute(QStringLiteral("UPDATE reports SET deleted = 1 WHERE id = ?"), {id});
}

Rows list_reports(DB& db) {
    // Rows added by insert_report have deleted NULL, and mark_report_deleted sets it to 1, so this
    // filter hides marked reports.
    return db.get_rows(
        QStringLiteral("SELECT id, name, CAST(report_snapshot_json AS BLOB) AS "
                       "report_snapshot_json, report_date "
                       "FROM reports WHERE deleted IS NULL ORDER BY id DESC"));
}

Rows list_report_names(DB& db) {
    // length() of a BLOB counts bytes, while length() of TEXT would count characters. The cast
    // makes document_bytes a byte count.
    return db.get_rows(
        QStringLiteral("SELECT id, name, report_date, length(CAST(report_snapshot_json AS BLOB)) "
                       "AS document_bytes FROM reports WHERE deleted IS NULL ORDER BY id DESC"));
}

std::optional<QByteArray> stored_report_document(DB& db, std::int64_t id) {
    const Rows rows = db.get_rows(
        QStringLiteral("SELECT CAST(report_snapshot_json AS BLOB) AS report_snapshot_json FROM "
                       "reports WHERE id = ? AND deleted IS NULL"),
        {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return report_document(rows.front());
}

QByteArray report_document(const Record& row) {
    const Value& document = row[QStringLiteral("report_snapshot_json")];
    // The listing queries give a QByteArray through the cast. Any other value, such as a row built
    // elsewhere or NULL, is converted through to_text and encoded as UTF-8; NULL gives empty
    // bytes.
    return std::holds_alternative<QByteArray>(document) ? std::get<QByteArray>(document)
                                                        : to_text(document).toUtf8();
}

}  // namespace qx
