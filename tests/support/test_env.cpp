/*
 * Small helpers for tests: a folder for files worth keeping after a run, and a PDF of a given
 * number of pages drawn with Qt.
 */
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>

namespace qx::test {

QString output_dir() {
    QString dir = qEnvironmentVariable("QX_TEST_OUTPUT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

QByteArray pdf_with_pages(int pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                writer.newPage();
            }
            painter.drawText(200, 200, QStringLiteral("Appended page %1").arg(i + 1));
        }
    }
    return buffer.data();
}

}  // namespace qx::test
