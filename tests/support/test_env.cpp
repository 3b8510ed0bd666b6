#include "support/test_env.h"

#include <QDir>

namespace qx::test {

QString output_dir() {
    QString dir = qEnvironmentVariable("QX_TEST_OUTPUT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

}  // namespace qx::test
