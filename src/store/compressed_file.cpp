/*
 * Packs a whole file into one zlib stream and unpacks it again with a cap on the unpacked size.
 * compress_file sizes its buffer with compressBound so that a single compress2 call suffices, then
 * trims it to the size zlib reports. decompress_file inflates in 64 KiB chunks and checks the
 * running total against MAX_STORED_FILE_BYTES after each one, so a tiny stream cannot expand
 * without limit. It accepts only a stream that ends exactly where its input ends.
 */
#include "store/compressed_file.h"

#include <zlib.h>

#include <stdexcept>

namespace qx {

QByteArray compress_file(const QByteArray& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    QByteArray out(static_cast<int>(size), Qt::Uninitialized);
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(content.constData()),
                       static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        throw std::runtime_error("zlib could not compress the file");
    }
    out.truncate(static_cast<int>(size));
    return out;
}

QByteArray decompress_file(const QByteArray& stream) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        throw std::runtime_error("zlib could not start decompressing");
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = static_cast<uInt>(stream.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, static_cast<int>(sizeof chunk - zs.avail_out));
        // Checked after every chunk, so at most one chunk beyond the limit is ever held.
        if (out.size() > MAX_STORED_FILE_BYTES) {
            inflateEnd(&zs);
            throw std::runtime_error("the stored file is larger than 200 MB unpacked");
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            break;  // input ended before the stream did
        }
    }
    // Bytes left after the stream's end keep avail_in above zero, so they make the input invalid
    // too.
    const bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!complete) {
        throw std::runtime_error("the stored file is not a valid zlib stream");
    }
    return out;
}

}  // namespace qx
