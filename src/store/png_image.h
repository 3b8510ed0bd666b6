#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <stdexcept>

namespace qx {

// The largest PNG that is decoded: a few kilobytes of PNG can declare gigabytes of pixels.
constexpr int MAX_PNG_SIDE = 10000;
constexpr qint64 MAX_PNG_PIXELS = 20 * 1000 * 1000;

// Why bytes cannot be taken as a PNG image, in words for the user.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pixel size a PNG file declares in its header, read without decoding anything; none
// when the bytes do not begin as a PNG file.
std::optional<QSize> png_size(const QByteArray& bytes);

// The PNG decoded at most `max_width` pixels wide (its height in proportion), after its
// header was checked against the limits above. Throws PngError when the bytes are not a
// PNG, declare too many pixels, or cannot be decoded.
QImage read_png(const QByteArray& bytes, int max_width);

}  // namespace qx
