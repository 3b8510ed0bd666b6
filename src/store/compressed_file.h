#pragma once

#include <QByteArray>

namespace qx {

// The largest file that is stored, and so the most that a stored zlib stream may unpack
// to: a few bytes can unpack to gigabytes.
constexpr int MAX_STORED_FILE_BYTES = 200 * 1000 * 1000;

// A whole PDF or PNG file as one zlib stream at zlib's default level (6).
QByteArray compress_file(const QByteArray& content);
// The file back from its zlib stream; throws std::runtime_error when it is not one or
// would unpack to more than MAX_STORED_FILE_BYTES.
QByteArray decompress_file(const QByteArray& stream);

}  // namespace qx
