#pragma once

#include <QByteArray>

namespace qx {

// A whole PDF or PNG file as one zlib stream at zlib's default level (6).
QByteArray compress_file(const QByteArray& content);
// The file back from its zlib stream; throws std::runtime_error when it is not one.
QByteArray decompress_file(const QByteArray& stream);

}  // namespace qx
