#include "store/pdf_check.h"

#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace qx {

namespace {

bool refuse(QString* why, const QString& reason) {
    if (why) {
        *why = reason;
    }
    return false;
}

}  // namespace

bool is_readable_pdf(const QByteArray& data, QString* why) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // A damaged file would be rebuilt by guessing; what is stored must be whole.
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("PDF document", data.constData(), static_cast<size_t>(data.size()));
        if (QPDFPageDocumentHelper(pdf).getAllPages().empty()) {
            return refuse(why, QStringLiteral("the document has no pages"));
        }
        return true;
    } catch (const QPDFExc& e) {
        // Without the user's password the pages cannot be read, nor appended to a report.
        if (e.getErrorCode() == qpdf_e_password) {
            return refuse(why, QStringLiteral("the document is protected by a password"));
        }
        return refuse(why, QString::fromStdString(e.getMessageDetail()));
    } catch (const std::exception& e) {
        return refuse(why, QString::fromStdString(e.what()));
    }
}

}  // namespace qx
