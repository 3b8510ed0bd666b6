#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "demo_data.h"

namespace {

const char* const USAGE =
    "usage: qx-demo-data OUT_DIR [--days N] [--interval-s S] [--controllers N] [--seed N]"
    " [--thermocouples N]\n";

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.front().startsWith(QLatin1String("--"))) {
        return usage();
    }
    qx::DemoOptions options;
    for (int i = 1; i < args.size(); i += 2) {
        bool ok = i + 1 < args.size();
        const long long value = ok ? args[i + 1].toLongLong(&ok) : 0;
        if (!ok) {
            return usage();
        }
        const QString& flag = args[i];
        if (flag == QLatin1String("--days")) {
            options.days = int(value);
        } else if (flag == QLatin1String("--interval-s")) {
            options.interval_s = int(value);
        } else if (flag == QLatin1String("--controllers")) {
            options.controllers = int(value);
        } else if (flag == QLatin1String("--seed")) {
            options.seed = unsigned(value);
        } else if (flag == QLatin1String("--thermocouples")) {
            options.thermocouples = int(value);
        } else {
            return usage();
        }
    }
    try {
        qx::write_demo_data(args.front(), options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-demo-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
