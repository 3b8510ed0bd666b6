#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <future>

#include "app/globals.h"
#include "app/history.h"
#include "app/progress.h"
#include "app/setup.h"
#include "app/ui_seams.h"
#include "app/widgets.h"
#include "pdf/report_verify.h"
#include "store/regular_file.h"
#include "store/reporttool_db.h"

// The history page's two tools for report PDFs: checking a report against the controller
// files in the working folder, and continuing a report from its PDF alone.

namespace qx {

namespace {

const QString PDF_FILTER = QStringLiteral("PDF files (*.pdf)");

// Tells the user why the chosen file cannot be read.
void cannot_read(const QString& path, const FileReadError& e) {
    InfoMessage(
        QStringLiteral("The file %1 cannot be read: %2.").arg(path, QString::fromUtf8(e.what())));
}

QString file_name(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

void _verify_report_clicked() {
    const QString path = get_open_file_name(QStringLiteral("Verify a report"), PDF_FILTER);
    if (path.isEmpty()) {
        return;
    }
    Verification result;
    try {
        // Each chart's readings are read again, and a long chart's take seconds to unpack,
        // read and digest: the check runs beside the window, which shows the progress bar
        // meanwhile, moved on as each chart is checked.
        BusyCursor busy;
        SlowWork work(QStringLiteral("Verifying the report %1").arg(file_name(path)), 1);
        std::atomic<int> checked{0}, charts{0};
        const QString folder = QDir::currentPath();
        std::future<Verification> job = std::async(std::launch::async, [&] {
            return verify_report_at(path, folder, [&](int done, int total) {
                charts = total;
                checked = done;
            });
        });
        result = work.wait_for(job, [&] {
            const int total = charts;
            return total > 0 ? double(checked) / total : 0.0;
        });
        work.finish();
    } catch (const FileReadError& e) {
        cannot_read(path, e);
        return;
    } catch (const std::exception& e) {
        InfoMessage(QStringLiteral("%1 is not a report of this tool that can be checked: %2")
                        .arg(file_name(path), QString::fromUtf8(e.what())));
        return;
    }
    QStringList lines{QStringLiteral("Report %1, checked against the controller files in %2:")
                          .arg(file_name(path), QDir::currentPath())};
    for (const ChartVerdict& verdict : result.charts) {
        lines << verdict_line(verdict);
    }
    InfoMessage(lines.join(QLatin1Char('\n')));
}

void _open_report_pdf_clicked() {
    const QString path = get_open_file_name(QStringLiteral("Open a report PDF"), PDF_FILTER);
    if (path.isEmpty()) {
        return;
    }
    const QString name = file_name(path);
    QByteArray document;
    try {
        // Only the report is wanted, not the readings it carries for checking.
        const std::map<QString, QByteArray> files = read_embedded_files_at(path, false);
        const auto found = files.find(SNAPSHOT_FILE);
        if (found == files.end()) {
            throw ReportFileError("it carries no report of this tool");
        }
        // As the history will hold it.
        document = QString::fromUtf8(found->second).toUtf8();
        // The checks of opening a history record, before anything changes.
        ReportSnapshot probe;
        read_snapshot_document(document, probe);
    } catch (const FileReadError& e) {
        cannot_read(path, e);
        return;
    } catch (const std::exception& e) {
        InfoMessage(QStringLiteral("The report %1 cannot be opened: %2")
                        .arg(name, QString::fromUtf8(e.what())));
        return;
    }
    // The history gains the report only once it is open: one that cannot be, or that the
    // user chose not to open, leaves no record behind.
    if (!open_report_document(name, document)) {
        return;
    }
    insert_report(*db_reports_data, name,
                  report_date_text(QDateTime::currentMSecsSinceEpoch() * 1000),
                  QString::fromUtf8(document));
    refresh_list_old_reports();
    widget<QListWidget>(QStringLiteral("list_old_reports"))->setCurrentRow(0);
    InfoMessage(QStringLiteral("Loaded report %1").arg(name));
}

void setup_report_pdf_tools() {
    on(widget<QPushButton>(QStringLiteral("btn_verify_report")), &QPushButton::clicked,
       "_verify_report_clicked", [](bool) { _verify_report_clicked(); });
    on(widget<QPushButton>(QStringLiteral("btn_open_report_pdf")), &QPushButton::clicked,
       "_open_report_pdf_clicked", [](bool) { _open_report_pdf_clicked(); });
}

}  // namespace qx
