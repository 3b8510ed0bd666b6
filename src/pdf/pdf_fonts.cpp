/*
 * Loads the four monospaced report faces from fixed files into Qt's font database once and hands
 * out their family name, throwing PdfError if any face fails to load.
 */
#include "pdf/pdf_fonts.h"

#include <QFontDatabase>

#include "pdf/page_layout.h"

namespace qx {

namespace {

const char* const FONT_DIR = "/usr/share/fonts/opentype/urw-base35/";
const char* const FACES[] = {"NimbusMonoPS-Regular.otf", "NimbusMonoPS-Bold.otf",
                             "NimbusMonoPS-Italic.otf", "NimbusMonoPS-BoldItalic.otf"};

QString load_faces() {
    QString family;
    for (const char* face : FACES) {
        const QString path = QString::fromLatin1(FONT_DIR) + QString::fromLatin1(face);
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            throw PdfError(QStringLiteral("The report font %1 cannot be loaded; install the "
                                          "Debian package fonts-urw-base35.")
                               .arg(path)
                               .toStdString());
        }
        family = families.front();
    }
    return family;
}

}  // namespace

QString courier_family() {
    // A function-local static runs load_faces on the first call only, and its initialisation is
    // thread-safe; if load_faces throws, the static stays uninitialised and the next call tries
    // again.
    static const QString family = load_faces();
    return family;
}

}  // namespace qx
