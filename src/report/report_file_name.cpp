/*
 * Turns a free text into a file name that Linux and Windows both accept, and proposes a report's
 * PDF name from it. safe_file_name replaces each run of forbidden characters with "-", trims the
 * ends, cuts to the byte limit on character boundaries, trims again and then guards against
 * Windows device names.
 */
#include "report/report_file_name.h"

#include <QRegularExpression>

namespace qx {

namespace {

const QString PDF_EXTENSION = QStringLiteral(".pdf");

// At most `bytes` bytes of UTF-8, never cutting a character.
QString bounded(const QString& text, int bytes) {
    QString out;
    int used = 0;
    // A surrogate pair is taken as one character so the cut never splits it. For example, with a
    // limit of 3 bytes and the text "aé€", "a" uses 1 byte and "é" 2 more; "€" would bring the
    // total to 6, so the result is "aé".
    for (int i = 0; i < text.size();) {
        const int width =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString character = text.mid(i, width);
        used += character.toUtf8().size();
        if (used > bytes) {
            break;
        }
        out += character;
        i += width;
    }
    return out;
}

QString trimmed_ends(const QString& text) {
    static const QRegularExpression ends(QStringLiteral("^[\\s.-]+|[\\s.-]+$"));
    return QString(text).remove(ends);
}

}  // namespace

QString safe_file_name(const QString& text) {
    static const QRegularExpression forbidden(
        QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}/\\\\<>:\"|?*]+"));
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = trimmed_ends(QString(text).replace(forbidden, QStringLiteral("-")));
    // The second trim removes a space, dot or "-" that the cut left at the new end.
    name = trimmed_ends(bounded(name, FILE_NAME_MAX_BYTES));
    // The device check runs on the final name, so a text that only becomes "nul.txt" after
    // trimming also gets "report-" before it.
    if (device.match(name).hasMatch()) {
        name.prepend(QStringLiteral("report-"));
    }
    return name;
}

QString proposed_report_name(const ReportSnapshot& report) {
    QString name;
    if (const QString* weld = report.title_fields.get(WELD_ID_FIELD)) {
        name = safe_file_name(*weld);
    }
    if (name.isEmpty() && !report.charts.empty()) {
        name = safe_file_name(report.charts.begin()->first);
    }
    return with_pdf_extension(name.isEmpty() ? QStringLiteral("report") : name);
}

QString with_pdf_extension(const QString& path) {
    return path.endsWith(PDF_EXTENSION, Qt::CaseInsensitive) ? path : path + PDF_EXTENSION;
}

}  // namespace qx
