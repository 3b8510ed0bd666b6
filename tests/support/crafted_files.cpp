/*
 * Builds test inputs byte by byte. PDFs have their objects, cross-reference table and startxref
 * written by hand, so any offset can be skewed on purpose. It also makes page trees of a chosen
 * depth, a one-bit black PNG whose declared size dwarfs its compressed bytes, and a FIFO released
 * after a delay. crafted_pdf underlies everything else: one_page_bodies and
 * pdf_with_page_tree_depth only assemble the bodies it numbers from 1.
 */
#include "support/crafted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <QtEndian>
#include <chrono>
#include <thread>

namespace qx::test {

QByteArray crafted_pdf(const QList<QByteArray>& bodies, PdfDamage damage) {
    QByteArray out("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    QList<qint64> offsets;
    for (int i = 0; i < bodies.size(); ++i) {
        // An object's offset is the output size just before the object is written. The damaged
        // object gets shift added: {4, 3, 0} records object 4 three bytes past where it begins.
        // shifted_object 0 matches no object, because i + 1 is at least 1.
        offsets << out.size() + (i + 1 == damage.shifted_object ? damage.shift : 0);
        out += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const qint64 xref = out.size();
    // The table covers objects 0 to bodies.size(). Entry 0 is the free-list head and is written
    // first.
    out += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : offsets) {
        // Each entry is a ten-digit zero-padded offset, so 15 becomes 0000000015.
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // The root is always object 1. startxref is the byte position of the xref keyword plus
    // startxref_shift.
    out += "trailer\n<< /Size " + QByteArray::number(bodies.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref + damage.startxref_shift) +
           "\n%%EOF\n";
    return out;
}

namespace {

QByteArray content_stream(const QByteArray& marker) {
    // The stream's Length is computed from the text itself, so an undamaged stream is always
    // consistent.
    const QByteArray text = "BT /F1 24 Tf 20 100 Td (" + marker + ") Tj ET";
    return "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
}

QByteArray page_body(int parent, int content, int font) {
    return "<< /Type /Page /Parent " + QByteArray::number(parent) +
           " 0 R /MediaBox [0 0 300 200] /Contents " + QByteArray::number(content) +
           " 0 R /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> >>";
}

const QByteArray FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

}  // namespace

QList<QByteArray> one_page_bodies(const QByteArray& marker, const QByteArray& kids,
                                  const QByteArray& contents) {
    // page_body(2, 4, 5) fits the numbering 1 to 5. The replace swaps the literal content
    // reference, and the default "4 0 R" leaves the page unchanged.
    QByteArray page = page_body(2, 4, 5);
    page.replace("/Contents 4 0 R", "/Contents " + contents);
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids " + kids + " /Count 1 >>",
            page, content_stream(marker), FONT};
}

QByteArray pdf_with_page_tree_depth(int depth, const QByteArray& marker) {
    // 1 catalog, 2 the root, 3 .. depth + 1 the nodes below it, then page, content, font.
    QList<QByteArray> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    // Worked example with depth 1: node 2 has kids [3 0 R], the page is 3 with parent 2, content
    // is 4 and font is 5. With depth 64 the nodes are 2 to 65 and the page is 66.
    for (int level = 0; level < depth; ++level) {
        const int self = level + 2;
        QByteArray node =
            "<< /Type /Pages /Kids [" + QByteArray::number(self + 1) + " 0 R] /Count 1";
        // The root node at level 0 gets no Parent. Each lower node points to the node one number
        // below it.
        if (level > 0) {
            node += " /Parent " + QByteArray::number(self - 1) + " 0 R";
        }
        bodies << node + " >>";
    }
    const int page = depth + 2;
    bodies << page_body(page - 1, page + 1, page + 2) << content_stream(marker) << FONT;
    return crafted_pdf(bodies);
}

namespace {

QByteArray png_chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray length(4, '\0');
    // The length field counts the data only, big-endian. The CRC32 covers the type and the data,
    // not the length.
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc.data());
    return length + body + crc;
}

}  // namespace

QByteArray black_png(int width, int height) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    // The remaining header bytes stay zero: grey colour type, compression, filter and interlace.
    header[8] = 1;  // bit depth; colour type 0 (grey)
    // Each row is a filter byte of zero followed by (width + 7) / 8 zero bytes, which is all
    // black. A width of 30000 gives 3751 bytes a row. Over 30000 rows that is about 112 MB raw,
    // which deflates to a small fraction.
    const QByteArray row(1 + (width + 7) / 8, '\0');
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    QByteArray idat;
    char out[1 << 16];
    // The loop runs height + 1 times. The last pass gives no input and uses Z_FINISH to close the
    // stream.
    for (int y = 0; y <= height; ++y) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        zs.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            idat.append(out, int(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
           png_chunk("IDAT", idat) + png_chunk("IEND", {});
}

bool make_fifo(const QString& path) {
    // mkfifo fails if the path already exists, and then false is returned.
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) {
        return false;
    }
    // The detached thread keeps its own copy of the encoded name, so it outlives path. After three
    // seconds a non-blocking open for writing succeeds only if a reader is waiting. Closing it
    // then gives that reader end-of-file. With no reader the open fails at once and the thread
    // ends.
    std::thread([name = QFile::encodeName(path)] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }).detach();
    return true;
}

}  // namespace qx::test
