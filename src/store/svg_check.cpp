/*
 * Checks an SVG document before it is drawn, in a single streaming pass over its start elements.
 * Every attribute whose local name is href must be a "#" fragment or a data: address. For a data:
 * address, check_embedded_image decodes the part after the last "base64," and compares the
 * declared size with the PNG limits. Any refusal, and any XML error found at the end, is thrown as
 * SvgError.
 */
#include "store/svg_check.h"

#include <QBuffer>
#include <QImageReader>
#include <QString>
#include <QXmlStreamReader>

#include "store/png_image.h"

namespace qx {

namespace {

[[noreturn]] void refuse(const QString& why) {
    throw SvgError(why.toStdString());
}

QString excerpt(const QString& text) {
    // Caps a quoted target at 60 characters plus an ellipsis, so a long data address does not
    // flood the message.
    return text.size() > 60 ? text.left(60) + QStringLiteral("\u2026") : text;
}

// The pixel size an embedded image declares, read from its header only. The data are
// found as the renderer finds them: after the last "base64,".
void check_embedded_image(const QString& address) {
    const int start = address.lastIndexOf(QLatin1String("base64,"));
    if (start < 0) {
        return;  // the renderer decodes nothing from it
    }
    QByteArray data = QByteArray::fromBase64(address.mid(start + 7).toLatin1());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    // The area is multiplied in 64 bits so that two large int sides cannot overflow before the
    // comparison.
    if (size.width() > MAX_PNG_SIDE || size.height() > MAX_PNG_SIDE ||
        qint64(size.width()) * size.height() > MAX_PNG_PIXELS) {
        refuse(QStringLiteral("it embeds an image of %1 x %2 pixels")
                   .arg(size.width())
                   .arg(size.height()));
    }
}

}  // namespace

void check_self_contained_svg(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            // name() is the local name without prefix, so xlink:href and a plain href are both
            // checked.
            if (attribute.name() != QLatin1String("href")) {
                continue;
            }
            const QString target = attribute.value().trimmed().toString();
            if (target.startsWith(QLatin1Char('#'))) {
                continue;
            }
            if (!target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
                refuse(QStringLiteral("it refers to a file outside it (%1)").arg(excerpt(target)));
            }
            check_embedded_image(target);
        }
    }
    // Checked only after the loop, so a document can be refused for an outside reference before a
    // later syntax error is reached.
    if (xml.hasError()) {
        refuse(QStringLiteral("it is not a well-formed SVG document (%1)").arg(xml.errorString()));
    }
}

}  // namespace qx
