/*
 * Feeds damaged and hostile inputs to the readers that build and reread reports. Each must be
 * refused with a message naming the reason, or be processed whole. The inputs are PDFs checked by
 * is_readable_pdf and appended by PDFReport, plain file reads, logo PNGs, compressed blobs, files
 * embedded in a report and chart SVG images. They come from the crafted_files helpers and from
 * local builders of zlib streams and qpdf-made embedded files. Results are inspected through
 * qpdf's object model and, via run, the pdfinfo, pdftotext and qpdf tools. Every file lives in one
 * temporary folder shared by all test functions.
 */
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_report.h"
#include "pdf/report_files.h"
#include "pdf/templates.h"
#include "store/compressed_file.h"
#include "store/pdf_check.h"
#include "store/png_image.h"
#include "store/regular_file.h"
#include "support/crafted_files.h"
#include "test_pdf_fixture.h"

using namespace qx;
using qx::test::black_png;
using qx::test::crafted_pdf;
using qx::test::one_page_bodies;
using qx::test::run;

// Damaged and hostile documents given to the report: PDFs to append, logos, chart images
// and the files they come from. Each is refused with a reason, or read whole; none
// crashes, hangs or opens a file it names.

namespace {

// The word drawn on the crafted page. Finding it with pdftotext in the report shows that the
// appended page kept its content.
const QByteArray MARKER = "MARKERTEXT";

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A one-chart report with `certificate` appended, written to `out`: the refusal's
// message, or empty when it was written.
QString generate_with_certificate(const QByteArray& certificate, const QString& out) {
    // A report with one chart, no attachments and exactly one certificate, named damaged.pdf, so
    // the refusal message can be checked for that name.
    ReportSnapshot s = qx::test::report({"Main chart"}, {false});
    s.cert_bytes = std::vector<QByteArray>{certificate};
    s.attach_bytes = std::vector<QByteArray>{};
    PDFReport report(s, "Template 1");
    report.cert_names = {"damaged.pdf"};
    try {
        report.save_file(out);
        return QString();
    } catch (const PdfError& e) {
        return QString::fromUtf8(e.what());
    }
}

QByteArray small_png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Every key, name and string of a PDF file, nested ones included.
void collect_tokens(QPDFObjectHandle object, QStringList& tokens) {
    // For a stream only its dictionary is walked; the data is never read.
    if (object.isStream()) {
        object = object.getDict();
    }
    if (object.isName()) {
        tokens << QString::fromStdString(object.getName());
    } else if (object.isString()) {
        tokens << QString::fromStdString(object.getUTF8Value());
    } else if (object.isArray()) {
        for (QPDFObjectHandle item : object.getArrayAsVector()) {
            // Indirect references are not followed. all_tokens visits every object once by itself,
            // and following references would count tokens twice and could loop on a reference
            // cycle.
            if (!item.isIndirect()) {
                collect_tokens(item, tokens);
            }
        }
    } else if (object.isDictionary()) {
        for (auto& [key, value] : object.getDictAsMap()) {
            tokens << QString::fromStdString(key);
            if (!value.isIndirect()) {
                collect_tokens(value, tokens);
            }
        }
    }
}

// `mb` megabytes of zeros as one zlib stream, packed without ever holding them.
QByteArray packed_zeros(int mb) {
    // The same megabyte buffer is fed mb times, so memory stays near one megabyte. The extra final
    // pass gives no input and uses Z_FINISH. Deflate packs zeros to about a thousandth, so 100
    // megabytes become roughly 100 kilobytes.
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray packed;
    char out[1 << 16];
    for (int i = 0; i <= mb; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        zs.avail_in = i < mb ? uInt(zeros.size()) : 0;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, i < mb ? Z_NO_FLUSH : Z_FINISH);
            packed.append(out, int(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return packed;
}

// A one-page PDF carrying `zlib` as the embedded file `name`, passed on packed.
QByteArray pdf_with_embedded_file(const QString& name, const QByteArray& zlib) {
    const QByteArray base = crafted_pdf(one_page_bodies(MARKER));
    QPDF pdf;
    // The base is a one-page crafted PDF. The embedded file is added with qpdf's document helpers.
    pdf.processMemoryFile("page", base.constData(), std::size_t(base.size()));
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    // The stream gets bytes that are already compressed, labelled FlateDecode, so qpdf stores them
    // as given and never unpacks them.
    stream.replaceStreamData(zlib.toStdString(), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    QPDFEFStreamObjectHelper file(stream);
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(
        name.toStdString(),
        QPDFFileSpecObjectHelper::createFileSpec(pdf, name.toStdString(), file));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // With decode level none the writer copies streams still packed. A packed bomb of a few
    // hundred kilobytes therefore stays that small in the output.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const auto out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), int(out->getSize()));
}

QStringList all_tokens(const QString& pdf) {
    QPDF doc;
    // Warnings are suppressed; only the objects themselves are wanted.
    doc.setSuppressWarnings(true);
    doc.processFile(pdf.toLocal8Bit().constData());
    QStringList tokens;
    // Every object in the file is visited once, including ones reached only through references.
    for (QPDFObjectHandle object : doc.getAllObjects()) {
        collect_tokens(object, tokens);
    }
    return tokens;
}

}  // namespace

class TestBadDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir dir_{QDir::tempPath() + "/qxbad-XXXXXX"};
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // Accepted when the pages can be read whole, after the PDF library's own repair; the
    // appended page then carries its content. Refused, at browse and at generation, when
    // a page cannot be recovered or the page tree holds what is not a page.
    void damaged_pdfs_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("reason");  // empty: accepted
        const QList<QByteArray> whole = one_page_bodies(MARKER);
        QTest::newRow("whole") << crafted_pdf(whole) << "";
        // PdfDamage is {shifted_object, shift, startxref_shift}. These three rows rely on the PDF
        // library repairing bad offsets and a bad startxref.
        QTest::newRow("content offset 3 bytes late") << crafted_pdf(whole, {4, 3, 0}) << "";
        QTest::newRow("page offset 5 bytes early") << crafted_pdf(whole, {3, -5, 0}) << "";
        QTest::newRow("wrong startxref") << crafted_pdf(whole, {0, 0, 7}) << "";
        // 9 0 R names no object, so page 1 has no content to recover.
        QTest::newRow("content object missing")
            << crafted_pdf(one_page_bodies(MARKER, "[3 0 R]", "9 0 R")) << "content of page 1";
        QList<QByteArray> garbled = whole;
        // The stream claims FlateDecode but holds bytes that were never deflated.
        garbled[3] = "<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream";
        QTest::newRow("content not decodable") << crafted_pdf(garbled) << "content of page 1";
        QTest::newRow("kid is an integer")
            << crafted_pdf(one_page_bodies(MARKER, "[3 0 R 42]")) << "not a page (integer)";
        QTest::newRow("kid is a string")
            << crafted_pdf(one_page_bodies(MARKER, "[3 0 R (page)]")) << "not a page (string)";
        // 8 0 R names no object, so the kid reads as null.
        QTest::newRow("kid is a missing object")
            << crafted_pdf(one_page_bodies(MARKER, "[3 0 R 8 0 R]")) << "not a page (null)";
        // 5 0 R is the font dictionary: a dictionary, but not a page.
        QTest::newRow("kid is a font")
            << crafted_pdf(one_page_bodies(MARKER, "[3 0 R 5 0 R]")) << "not a page (dictionary)";
        // Depth 64 passes and 65 fails, which pins the limit exactly at 64 levels.
        QTest::newRow("page tree 64 levels deep")
            << qx::test::pdf_with_page_tree_depth(64, MARKER) << "";
        QTest::newRow("page tree 65 levels deep")
            << qx::test::pdf_with_page_tree_depth(65, MARKER) << "more than 64 levels deep";
        QTest::newRow("page tree 100000 levels deep")
            << qx::test::pdf_with_page_tree_depth(100000, MARKER) << "more than 64 levels deep";
    }

    // Content is bounded over the whole document, and a stream named many times is read
    // once: a small file naming one stream of zeros thousands of times took hours.
    void content_bounded_over_the_document() {
        // Objects 6, 7 and 8 are each 100 MB of zeros once unpacked.
        const QByteArray zeros = packed_zeros(100);
        const QByteArray stream = "<< /Length " + QByteArray::number(zeros.size()) +
                                  " /Filter /FlateDecode >>\nstream\n" + zeros + "\nendstream";
        const auto pdf = [&](const QByteArray& contents) {
            return crafted_pdf(one_page_bodies(MARKER, "[3 0 R]", contents)
                               << stream << stream << stream);
        };
        QString why;
        // Naming stream 6 three times unpacks 100 MB, within the 256 MB bound. Three different
        // streams unpack 300 MB, past it.
        QVERIFY2(is_readable_pdf(pdf("[6 0 R 6 0 R 6 0 R 4 0 R]"), &why), qPrintable(why));
        QVERIFY(!is_readable_pdf(pdf("[6 0 R 7 0 R 8 0 R 4 0 R]"), &why));
        QCOMPARE(why, QString("the content of its pages unpacks to more than 256 MB"));
    }

    void damaged_pdfs() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, reason);
        QString why;
        // An empty reason must both be accepted and be contained in any why text, since every
        // string contains the empty one.
        QCOMPARE(is_readable_pdf(pdf, &why), reason.isEmpty());
        QVERIFY2(why.contains(reason), qPrintable(why));

        const QString out = path("report.pdf");
        // The old output is removed first, so the exists check below cannot be passed by an
        // earlier row's file.
        QFile::remove(out);
        const QString message = generate_with_certificate(pdf, out);
        if (!reason.isEmpty()) {
            QVERIFY2(message.startsWith("The certificate \"damaged.pdf\" is not a readable PDF "
                                        "file (") &&
                         message.contains(reason),
                     qPrintable(message));
            // A refusal leaves no report file behind.
            QVERIFY(!QFile::exists(out));
            return;
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // The report is the chart page plus the one certificate page, and that second page must
        // carry MARKER.
        QVERIFY(run("pdfinfo", {out}).contains(QRegularExpression("Pages:\\s+2\\n")));
        QVERIFY(run("pdftotext", {"-f", "2", "-l", "2", out, "-"}).contains(MARKER));
    }

    // Actions and JavaScript of an appended page and its annotations, and its 3D and
    // rich-media annotations (which run their content's scripts), stay behind; plain links
    // to a web address or within the document are kept.
    void active_content_is_removed() {
        QList<QByteArray> bodies = one_page_bodies(MARKER);
        // The page gets an additional-actions entry and eight annotations. Objects 6 to 15 are: 6
        // a JavaScript action, 7 to 11 links (JavaScript, Launch, a javascript: URI, a kept web
        // address chaining to 6, and an in-document GoTo), 12 a widget, 13 its form field, 14 a 3D
        // annotation and 15 a rich-media one.
        bodies[2].replace(">> >> >>",
                          ">> >> /AA << /O 6 0 R >> /Annots [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R "
                          "12 0 R 14 0 R 15 0 R] >>");
        const QByteArray link = "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A ";
        bodies << "<< /S /JavaScript /JS (app.alert\\('page'\\)) >>"
               << link + "<< /S /JavaScript /JS (app.alert\\('link'\\)) >> >>"
               << link + "<< /S /Launch /F (/bin/sh) >> >>"
               << link + "<< /S /URI /URI (javascript:alert\\(1\\)) >> >>"
               << link + "<< /S /URI /URI (https://example.com/kept) /Next 6 0 R >> >>"
               << link + "<< /S /GoTo /D [3 0 R /Fit] >> >>"
               << "<< /Type /Annot /Subtype /Widget /Rect [60 10 90 30] /FT /Btn /T (f) "
                  "/AA << /U 6 0 R >> /Parent 13 0 R >>"
               << "<< /T (form) /AA << /K 6 0 R >> /Kids [12 0 R] >>"
               << "<< /Type /Annot /Subtype /3D /Rect [10 40 90 90] /3DD << /Type /3D "
                  "/OnInstantiate 6 0 R >> /3DA << /A /PO >> >>"
               << "<< /Type /Annot /Subtype /RichMedia /Rect [10 40 90 90] /RichMediaContent "
                  "<< /Assets << /Names [(s.js) 6 0 R] >> >> >>";
        const QString out = path("active.pdf");
        QFile::remove(out);
        const QString message = generate_with_certificate(crafted_pdf(bodies), out);
        QVERIFY2(message.isEmpty(), qPrintable(message));

        const QStringList tokens = all_tokens(out);
        for (const char* gone :
             {"/AA", "/JS", "/JavaScript", "/Launch", "/Next", "javascript:alert(1)", "/bin/sh",
              "/3D", "/OnInstantiate", "/RichMedia"}) {
            QVERIFY2(!tokens.contains(gone), gone);
        }
        QVERIFY(tokens.contains("https://example.com/kept"));
        // Exactly one GoTo survives: the in-document link's own action.
        QCOMPARE(tokens.count("/GoTo"), 1);
        QVERIFY(run("pdftotext", {"-f", "2", "-l", "2", out, "-"}).contains(MARKER));
    }

    // Links between an appended document's own pages lead to their copies, forward as
    // backward (a link to a page not yet copied led nowhere).
    void links_within_an_appended_document_are_kept() {
        // Page 3 links forward to page 6 through a Dest, and page 6 links back to page 3 through a
        // GoTo action.
        QList<QByteArray> bodies = one_page_bodies(MARKER, "[3 0 R 6 0 R]");
        bodies[1].replace("/Count 1", "/Count 2");
        bodies[2].replace(">> >> >>", ">> >> /Annots [7 0 R] >>");
        const QByteArray link = "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] ";
        bodies << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> /Annots [8 0 R] >>"
               << link + "/Dest [6 0 R /Fit] >>" << link + "/A << /S /GoTo /D [3 0 R /Fit] >> >>";
        const QString out = path("links.pdf");
        QFile::remove(out);
        const QString message = generate_with_certificate(crafted_pdf(bodies), out);
        QVERIFY2(message.isEmpty(), qPrintable(message));

        // The certificate's pages are the report's second and third.
        const QStringList pages =
            run("qpdf", {"--show-pages", out}).split('\n').filter(QRegularExpression("^page "));
        QCOMPARE(pages.size(), 3);
        auto object = [&pages](int page) { return pages[page - 1].section(": ", 1); };
        const QString qdf = path("links_qdf.pdf");
        // QDF mode writes the file uncompressed and normalized, so the destinations can be
        // searched as text. simplified() collapses the whitespace between tokens.
        run("qpdf", {"--qdf", out, qdf});
        QFile file(qdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll()).simplified();
        QVERIFY2(text.contains("/Dest [ " + object(3) + " /Fit ]"), qPrintable(object(3)));
        QVERIFY2(text.contains("/D [ " + object(2) + " /Fit ]"), qPrintable(object(2)));
    }

    // Only regular files are read: what would block or never end is refused at once.
    void only_regular_files_are_read_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("reason");  // empty: read
        // plain.pdf is ten bytes, so a limit of 10 reads it and a limit of 9 refuses it.
        write(path("plain.pdf"), "0123456789");
        QTest::newRow("regular file") << path("plain.pdf") << qint64(10) << "";
        QVERIFY(qx::test::make_fifo(path("pipe.pdf")));
        QTest::newRow("FIFO") << path("pipe.pdf") << qint64(100) << "not a regular file";
        // /dev/zero never ends, so reading it would not stop without the regular-file check.
        QTest::newRow("endless device") << "/dev/zero" << qint64(100) << "not a regular file";
        QTest::newRow("folder") << dir_.path() << qint64(100) << "folder";
        QTest::newRow("over the limit") << path("plain.pdf") << qint64(9) << "larger than";
        // A missing file's message carries the system's own error text.
        QTest::newRow("missing") << path("none.pdf") << qint64(9) << "No such file";
    }

    void only_regular_files_are_read() {
        QFETCH(QString, file);
        QFETCH(qint64, limit);
        QFETCH(QString, reason);
        try {
            // Nothing but an exact read of the ten bytes counts as success.
            QCOMPARE(read_regular_file(file, limit), QByteArray("0123456789"));
            QVERIFY(reason.isEmpty());
        } catch (const FileReadError& e) {
            QVERIFY2(!reason.isEmpty() && QString(e.what()).contains(reason), e.what());
        }
    }

    // A logo is a PNG whose header declares a size that fits in memory; it is decoded at
    // the size the page prints it (85 points at 300 dots per inch).
    void logo_images_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");  // empty: taken
        QTest::newRow("750 x 250") << small_png(750, 250) << "";
        QTest::newRow("30000 x 30000 declared")
            << black_png(30000, 30000) << "it is 30000 x 30000 pixels";
        // 10001 by 1 is only 10001 pixels, yet it breaks the 10000-pixel limit on a side.
        QTest::newRow("10001 x 1") << black_png(10001, 1) << "it is 10001 x 1 pixels";
        QTest::newRow("SVG declaring 30000 x 30000")
            << QByteArray(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
                   "height=\"30000\"><rect width=\"9\" height=\"9\"/></svg>")
            << "not a PNG image";
        // The first 40 bytes keep the signature and the header, so the size check passes and
        // decoding fails.
        QTest::newRow("cut after its header") << small_png(750, 250).left(40) << "decoded";
    }

    void logo_images() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        try {
            const PdfImage image = _get_pdf_image_from_bytes(bytes, 85);
            QVERIFY(reason.isEmpty());
            QCOMPARE(image.image.width(), 355);
            QCOMPARE(image.width, 85.0);
            // The height keeps the image's 3:1 ratio: 85 / 3 points.
            QCOMPARE(image.height, 85.0 / 3);
        } catch (const PdfError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(!reason.isEmpty() && message.startsWith("The logo image cannot be used: ") &&
                         message.contains(reason),
                     qPrintable(message));
        }
    }

    // A stored file unpacks to at most the size of the largest file that is stored.
    void stored_blobs_unpack_within_the_limit() {
        const QByteArray small = compress_file("a small file");
        QCOMPARE(decompress_file(small), QByteArray("a small file"));
        // 201 MB is just over the 200 MB limit, while packed it stays under a megabyte.
        const QByteArray packed = packed_zeros(201);
        QVERIFY(packed.size() < 1000000);
        try {
            decompress_file(packed);
            QFAIL("a stream of more than 200 MB was unpacked");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains("larger than 200 MB"), e.what());
        }
    }

    // A report PDF's own files unpack within a bound; files of other names are never
    // unpacked, whatever their size.
    void embedded_files_unpack_within_the_limit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the manifest") << MANIFEST_FILE << true;
        QTest::newRow("the snapshot document") << SNAPSHOT_FILE << true;
        // The manifest and the snapshot document are unpacked, and their bombs refused. A file of
        // any other name is never unpacked, and none is returned.
        QTest::newRow("a file the report does not use") << "chart-1-readings.bin" << false;
    }

    void embedded_files_unpack_within_the_limit() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        // Static, so 300 MB is compressed once for all three rows.
        static const QByteArray bomb = packed_zeros(300);
        const QByteArray pdf = pdf_with_embedded_file(name, bomb);
        QVERIFY(pdf.size() < 2000000);
        try {
            const std::map<QString, QByteArray> files = read_embedded_files(pdf);
            QVERIFY(!refused);
            QVERIFY(files.empty());
        } catch (const ReportFileError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(refused && message.startsWith("it is not a readable PDF file") &&
                         message.contains(name + " unpacks to more than 200 MB"),
                     qPrintable(message));
        }
    }

    // Chart images may only carry their own data: a reference to a file is refused before
    // anything is drawn, and so before the file is opened.
    void chart_images_open_no_files_data() {
        QTest::addColumn<QString>("image");   // the <image> element's reference
        QTest::addColumn<QString>("reason");  // empty: drawn
        write(path("secret.png"), small_png(20, 20));
        const QString embedded =
            "data:image/png;base64," + QString::fromLatin1(small_png(20, 20).toBase64());
        // Only the data address with inline image bytes is drawn. Every reference to a file is
        // refused, including a FIFO that would block once opened.
        QTest::newRow("embedded image") << embedded << "";
        QTest::newRow("local path") << path("secret.png") << "refers to a file outside it";
        QTest::newRow("file address") << "file://" + path("secret.png") << "outside it";
        QTest::newRow("relative path") << "secret.png"
                                       << "outside it";
        QVERIFY(qx::test::make_fifo(path("chart-pipe.png")));
        QTest::newRow("FIFO") << path("chart-pipe.png") << "outside it";
        QTest::newRow("/etc/passwd") << "/etc/passwd"
                                     << "outside it";
        // Inline data is still subject to the pixel limit.
        QTest::newRow("embedded bomb")
            << "data:image/png;base64," + QString::fromLatin1(black_png(30000, 30000).toBase64())
            << "30000 x 30000 pixels";
    }

    void chart_images_open_no_files() {
        QFETCH(QString, image);
        QFETCH(QString, reason);
        ReportSnapshot s = qx::test::report({"Main chart"}, {false});
        ChartEntry& entry = s.charts.begin()->second;
        QByteArray svg = image_bytes(entry.chart_img);
        // An image element is added just before the SVG's closing tag, pointing at the row's
        // reference.
        svg.replace("</svg>", "<image x=\"0\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"" +
                                  image.toUtf8() + "\"/></svg>");
        // The xlink namespace must already be declared, or the added href attribute would not
        // belong to it.
        QVERIFY(svg.contains("xmlns:xlink"));
        entry.chart_img = QString::fromUtf8(svg);  // as read back from the history
        const QString out = path("chart.pdf");
        QFile::remove(out);
        try {
            PDFReport(s, "Template 1").save_file(out);
            QVERIFY(reason.isEmpty());
        } catch (const PdfError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(!reason.isEmpty() && message.startsWith("The chart image cannot be used: ") &&
                         message.contains(reason),
                     qPrintable(message));
            // A refused chart leaves no report file.
            QVERIFY(!QFile::exists(out));
        }
    }
};

QTEST_MAIN(TestBadDocuments)
#include "test_bad_documents.moc"
