#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace qx {

// The certificate status texts; report generation reads them from label_autocert_status.
inline const QString AUTOCERT_OK = QStringLiteral("\u2705 OK");
inline const QString AUTOCERT_NOTFOUND =
    QStringLiteral("\u26a0\ufe0f Please verify the Serial No. and validity dates");
inline const QString AUTOCERT_WAITING = QStringLiteral("Waiting for charts");

// A date edit that shows this date counts as empty.
inline const QDate CERT_DATE_NOT_SET = QDate(2000, 1, 1);

// The certificate form: the pending file (browsed, compressed, not yet saved) and the
// values the inputs show, each none until its input first changes.
struct CertData {
    std::optional<QByteArray> compressed_bytes;
    std::optional<QString> name;
    std::optional<QString> serial_number;
    std::optional<QDate> valid_from;
    std::optional<QDate> valid_to;
};
// The one form record of the window; setup_certificates starts it afresh.
extern CertData cert_data;

// Refills the stored-certificate list, newest first, then matches again.
void refresh_list_stored_pdfs();
// Matches the report's charts against the stored-certificate list: sets CURRENT.cert_ids,
// the matched-certificate list and the certificate status.
void refresh_autocert();
// The stored certificate's PDF file, or none when no certificate has that id.
std::optional<QByteArray> get_cert_bytes(std::int64_t cert_id);

using CertFieldValue = std::variant<QString, QDate>;

void _browse_pdf();
// `field` is "serial_number", "valid_from" or "valid_to".
void _cert_field_changed(const QString& field, const CertFieldValue& value);
void _selected_cert_changed();
void _edit_or_cancel_cert_clicked();
void _save_cert_clicked();
void _help_calcert_clicked();

}  // namespace qx
