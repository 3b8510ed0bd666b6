/*
 * Reads a PNG's declared size from its header before decoding, so that read_png can refuse an
 * oversized image without allocating its pixels. read_png then decodes through a QImageReader over
 * an in-memory buffer, scaled down to fit a width limit. Every refusal becomes a PngError whose
 * text is meant for the user.
 */
#include "store/png_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <cmath>

namespace qx {

namespace {

const QByteArray SIGNATURE("\x89PNG\r\n\x1a\n", 8);

}  // namespace

std::optional<QSize> png_size(const QByteArray& bytes) {
    // The signature, then the IHDR chunk first: length 13, its type, width and height.
    if (bytes.size() < 24 || !bytes.startsWith(SIGNATURE) || bytes.mid(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
    // PNG stores both numbers big-endian: width at byte 16 and height at byte 20.
    const quint32 width = qFromBigEndian<quint32>(header + 16);
    const quint32 height = qFromBigEndian<quint32>(header + 20);
    // A side of zero, or one above the largest int, is refused so that the int casts below cannot
    // wrap.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
        return std::nullopt;
    }
    return QSize(int(width), int(height));
}

QImage read_png(const QByteArray& bytes, int max_width) {
    const std::optional<QSize> size = png_size(bytes);
    if (!size) {
        throw PngError("it is not a PNG image");
    }
    // A 5000 x 5000 image passes the side limit, but its 25 million pixels exceed the pixel limit,
    // so it is refused.
    if (size->width() > MAX_PNG_SIDE || size->height() > MAX_PNG_SIDE ||
        qint64(size->width()) * size->height() > MAX_PNG_PIXELS) {
        throw PngError(QStringLiteral("it is %1 x %2 pixels; at most %3 pixels a side and %4 "
                                      "million pixels are taken")
                           .arg(size->width())
                           .arg(size->height())
                           .arg(MAX_PNG_SIDE)
                           .arg(MAX_PNG_PIXELS / 1000000)
                           .toStdString());
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    if (size->width() > max_width) {
        // For 3000 x 2000 at max_width 800: 2000 * 800 / 3000 = 533.3, which rounds to 533. A
        // 10000 x 1 image at width 100 rounds to 0 and is raised to 1.
        const int height =
            std::max(1, int(std::lround(double(size->height()) * max_width / size->width())));
        reader.setScaledSize(QSize(max_width, height));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw PngError(
            QStringLiteral("it cannot be decoded (%1)").arg(reader.errorString()).toStdString());
    }
    return image;
}

}  // namespace qx
