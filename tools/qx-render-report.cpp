// Lays a stored report snapshot out as the PDF report, without the window:
//   qx-render-report SNAPSHOT.json OUT.pdf [--folder DIR] [--logo F.png] [--cert F.pdf]...
//                    [--attach F.pdf]...
// The charts' readings, which the PDF carries for checking, are read from the controller
// files in DIR (the working folder when not given); a chart whose file cannot be read is
// named on standard error.
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <stdexcept>

#include "pdf/pdf_report.h"
#include "report/csv_text.h"
#include "report/report_snapshot.h"
#include "store/compressed_file.h"
#include "store/regular_file.h"

using namespace qx;

namespace {

// Printed to standard output for help, and to standard error after each argument error, so the
// options it lists must stay in step with those that parse accepts.
const char* const USAGE =
    "usage: qx-render-report SNAPSHOT.json OUT.pdf [--folder DIR] [--logo F.png] "
    "[--cert F.pdf]... [--attach F.pdf]...\n";

// Makes every failed read name its file. A FileReadError from read_regular_file, which is limited
// to MAX_STORED_FILE_BYTES, becomes a runtime_error whose text starts with the path, and main
// reports it with exit status 1.
QByteArray read_file(const QString& path) {
    try {
        return read_regular_file(path, MAX_STORED_FILE_BYTES);
    } catch (const FileReadError& e) {
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, e.what()).toStdString());
    }
}

struct Arguments {
    QString snapshot, out;
    QString folder = QStringLiteral(".");
    // Optional, so that main can tell a missing logo from a given path.
    std::optional<QString> logo;
    // Both lists keep command-line order, and main reads and names the files in that same order.
    QStringList certs, attachments;
};

// An output that would destroy data is refused: a database (a controller file) or one of
// the inputs.
void check_output(const Arguments& a) {
    // Done before the existence test below, so it applies even when the output does not exist yet.
    if (is_database_file(a.out)) {
        throw std::invalid_argument(a.out.toStdString() +
                                    " is a database, which is not replaced: choose another name");
    }
    // A canonical path resolves links and relative parts, so "./r.pdf" and an absolute path to the
    // same file compare equal. It is empty for a missing file, and a missing output cannot
    // overwrite an input.
    const QString out = QFileInfo(a.out).canonicalFilePath();
    if (out.isEmpty()) {
        return;  // not there yet
    }
    QStringList inputs = a.certs + a.attachments;
    inputs << a.snapshot;
    if (a.logo) {
        inputs << *a.logo;
    }
    for (const QString& input : inputs) {
        // A missing input has an empty canonical path, which never equals the non-empty out, so it
        // passes here and fails later when main reads it.
        if (QFileInfo(input).canonicalFilePath() == out) {
            throw std::invalid_argument(a.out.toStdString() + " is also an input (" +
                                        input.toStdString() + "): choose another name");
        }
    }
}

Arguments parse(const QStringList& args) {
    Arguments a;
    QStringList plain;
    // Starts at 1 to skip the program name. Options may sit among the positional arguments, so
    // "s.json --logo l.png o.pdf" gives plain = [s.json, o.pdf].
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--folder" || arg == "--logo" || arg == "--cert" || arg == "--attach") {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(
                    arg.toStdString() + (arg == "--folder" ? " needs a folder" : " needs a file"));
            }
            // The value is taken as it stands, even when it starts with "--". For example, "--cert
            // --attach" records a certificate file named "--attach".
            const QString file = args[++i];
            if (arg == "--folder") {
                a.folder = file;
            } else if (arg == "--logo") {
                a.logo = file;
            } else {
                (arg == "--cert" ? a.certs : a.attachments) << file;
            }
        } else if (arg.startsWith("--")) {
            throw std::invalid_argument("unknown option " + arg.toStdString());
        } else {
            plain << arg;
        }
    }
    if (plain.size() != 2) {
        throw std::invalid_argument("a snapshot and an output file are needed");
    }
    a.snapshot = plain[0];
    a.out = plain[1];
    check_output(a);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, since the platform is chosen then; this lets the tool
    // run without a display. A value the user has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Help is given only when it is the sole argument. Otherwise parse treats "--help" as an
    // unknown option and "-h" as a file name.
    if (args.size() == 2 && (args[1] == "-h" || args[1] == "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    Arguments a;
    try {
        a = parse(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-render-report: %s\n%s", e.what(), USAGE);
        // Status 2 marks a usage error and 1 a failure while making the report.
        return 2;
    }
    try {
        ReportSnapshot snapshot;
        read_snapshot_document(read_file(a.snapshot), snapshot);
        snapshot.logo_bytes = a.logo ? std::optional<QByteArray>(read_file(*a.logo)) : std::nullopt;
        std::vector<QByteArray> certs, attachments;
        std::vector<QString> cert_names, attach_names;
        for (const QString& f : a.certs) {
            certs.push_back(read_file(f));
            // Each name keeps only the file part, and it shares its index with the bytes read for
            // that file.
            cert_names.push_back(QFileInfo(f).fileName());
        }
        for (const QString& f : a.attachments) {
            attachments.push_back(read_file(f));
            attach_names.push_back(QFileInfo(f).fileName());
        }
        snapshot.cert_bytes = std::move(certs);
        snapshot.attach_bytes = std::move(attachments);
        // The folder is handed to the report, which reads the charts' controller files from it.
        PDFReport report(snapshot, QStringLiteral("Template 1"), a.folder);
        report.cert_names = std::move(cert_names);
        report.attach_names = std::move(attach_names);
        report.save_file(a.out);
        // The report is made all the same; the user should know which charts it cannot
        // vouch for.
        for (const ChartManifest& chart : report.data.get().data.manifest.charts) {
            // These warnings leave the exit status at 0.
            if (chart.unread) {
                std::fprintf(stderr,
                             "qx-render-report: warning: the readings of the chart \"%s\" were "
                             "not read, so it cannot be checked: %s\n",
                             chart.name.toLocal8Bit().constData(),
                             chart.unread->toLocal8Bit().constData());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-render-report: %s\n", e.what());
        return 1;
    }
    return 0;
}
