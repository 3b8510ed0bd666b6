// Checks a report PDF against the controller files it was made from:
//   qx-verify-report REPORT.pdf [--folder DIR]
// Exit status 0 when every chart matches, 1 when any does not, 2 when the PDF is not a
// readable report of this tool or the verdicts could not be written. No file is written;
// controller files are opened read-only.
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pdf/report_verify.h"
#include "store/local_time.h"
#include "store/regular_file.h"

using namespace qx;

namespace {

const char* const USAGE = "usage: qx-verify-report REPORT.pdf [--folder DIR]\n";

void say(FILE* to, const QString& text) {
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

// Whether everything written to `out` reached it; closes it either way.
bool close_output(FILE* out) {
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    init_local_time();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    QString folder = QDir::currentPath();
    const int at = args.indexOf(QStringLiteral("--folder"));
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        folder = args[at + 1];
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    if (args.size() != 1 || args[0].startsWith(QStringLiteral("--"))) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // A mistyped folder is no verdict on the report.
    if (!QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("The folder %1 cannot be found.").arg(folder));
        return 2;
    }
    // The program's debug log goes to standard output; keep it out of the verdicts.
    FILE* out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) {
        return 2;
    }
    const QString path = args[0];
    try {
        const Verification result = verify_report_at(path, folder);
        say(out, QStringLiteral("%1: a report of Quellix Report Tool %2, %3 chart(s)")
                     .arg(path, result.program_version)
                     .arg(result.charts.size()));
        for (const ChartVerdict& verdict : result.charts) {
            say(out, verdict_line(verdict));
        }
        // A verdict that never reached its reader must not pass for one.
        if (!close_output(out)) {
            say(stderr, QStringLiteral("%1: the verdict could not be written: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return 2;
        }
        return result.exit_code();
    } catch (const FileReadError& e) {
        say(stderr, QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromUtf8(e.what())));
        return 2;
    } catch (const std::exception& e) {
        say(stderr, QStringLiteral("%1 is not a report of this tool that can be checked: %2")
                        .arg(path, QString::fromUtf8(e.what())));
        return 2;
    }
}
