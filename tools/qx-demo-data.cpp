/*
 * Command-line front end that reads OUT_DIR and flag/value pairs into DemoOptions and calls
 * write_demo_data. It exits with 0 on success, 1 when writing fails and 2 on a usage error. This
 * loop checks values only against the option's type; write_demo_data's own checks enforce the
 * allowed ranges.
 */
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <limits>

#include "demo_data.h"

namespace {

const char* const USAGE =
    "usage: qx-demo-data OUT_DIR [--days N] [--interval-s S] [--controllers N] [--seed N]\n"
    "                    [--thermocouples N]\n"
    "Writes demo controller files into OUT_DIR: 10.0.0.21-DB.db, 10.0.0.22-DB.db, ... (the\n"
    "second without a serial number) and QuellixDB.db holding controllers 10.0.0.31, ...\n"
    "Files of those names are replaced once the new ones are written whole.\n"
    "  --days N           days of readings, 1 to 3650 (10)\n"
    "  --interval-s S     seconds between samples, 1 to 86400 (60)\n"
    "  --controllers N    controllers of each kind, 1 to 224; at least two are written (2)\n"
    "  --seed N           seed of the random readings, 0 to 4294967295 (1)\n"
    "  --thermocouples N  thermocouples per controller, 0 to 24 (8)\n";

// Exit status 2 marks a usage error, distinct from 1 for a failed run.
int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args.front() is OUT_DIR.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args.front() == QLatin1String("-h") || args.front() == QLatin1String("--help"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // A folder named like an option is more likely a mistyped option.
    if (args.isEmpty() || args.front().startsWith(QLatin1Char('-'))) {
        return usage();
    }
    qx::DemoOptions options;
    // Flags and values alternate from index 1 on; a repeated flag keeps its last value.
    for (int i = 1; i < args.size(); i += 2) {
        // A flag with no value after it leaves ok false and ends in usage().
        bool ok = i + 1 < args.size();
        const qlonglong value = ok ? args[i + 1].toLongLong(&ok) : 0;
        const QString& flag = args[i];
        // Numbers beyond what an option holds are refused, never cut.
        const bool is_seed = flag == QLatin1String("--seed");
        // The seed takes 0 to 4294967295 and the others any int. For example, "--days 5000000000"
        // is refused here, while "--days -3" passes and is rejected later by the range check.
        if (!ok || value < (is_seed ? 0 : std::numeric_limits<int>::min()) ||
            value > (is_seed ? qlonglong(std::numeric_limits<unsigned>::max())
                             : qlonglong(std::numeric_limits<int>::max()))) {
            return usage();
        }
        if (flag == QLatin1String("--days")) {
            options.days = int(value);
        } else if (flag == QLatin1String("--interval-s")) {
            options.interval_s = int(value);
        } else if (flag == QLatin1String("--controllers")) {
            options.controllers = int(value);
        } else if (is_seed) {
            options.seed = unsigned(value);
        } else if (flag == QLatin1String("--thermocouples")) {
            options.thermocouples = int(value);
        } else {
            return usage();
        }
    }
    try {
        // Range errors and write failures arrive here as exceptions and end with status 1.
        qx::write_demo_data(args.front(), options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-demo-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
