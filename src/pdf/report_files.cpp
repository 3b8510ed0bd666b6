/*
 * Packs the report's own files (snapshot document, manifest, readings) into zlib streams with
 * libdeflate and attaches them to a PDF as embedded files through qpdf, and reads them back out of
 * a PDF held in memory or opened from a path. Packing can run beside the drawing of the pages;
 * embed_report_files then only attaches what pack_report_files produced. Reading refuses a PDF
 * with two embedded files of one name, then unpacks the snapshot document and the manifest and, if
 * the manifest parses, the readings files it names, each through a size-bounded pipeline. Errors
 * met while reading become ReportFileError, except FileReadError, which passes out unchanged.
 */
#include "pdf/report_files.h"

// qpdf's headers read this macro, so it has to be defined before any of them is included.
#define POINTERHOLDER_TRANSITION 4
#include <libdeflate.h>
#include <unistd.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "store/compressed_file.h"
#include "store/regular_file.h"

namespace qx {

namespace {

// Wraps the stream in a file specification and puts it in the document's embedded-files name tree
// under `name`, replacing any entry of that name, so attaching a name twice leaves one file.
void attach(QPDF& pdf, const QString& name, QPDFEFStreamObjectHelper& stream,
            const char* description) {
    QPDFFileSpecObjectHelper attached =
        QPDFFileSpecObjectHelper::createFileSpec(pdf, name.toStdString(), stream);
    attached.setDescription(description);
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(name.toStdString(), attached);
}

// As attach, for data already compressed: the writer passes a zlib stream on unchanged.
void attach_compressed(QPDF& pdf, const QString& name, const QByteArray& compressed,
                       std::int64_t size, const char* mime, const char* description) {
    // The bytes are already a zlib stream, so they are stored with /FlateDecode as their filter
    // and no decode parameters; the writer then does not compress them again.
    QPDFObjectHandle handle = QPDFObjectHandle::newStream(&pdf);
    handle.replaceStreamData(std::string(compressed.constData(), std::size_t(compressed.size())),
                             QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = handle.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    // /Params /Size records the unpacked length, since the stream's own length is the compressed
    // one.
    QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
    params.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
    dict.replaceKey("/Params", params);
    QPDFEFStreamObjectHelper stream(handle);
    stream.setSubtype(mime);
    attach(pdf, name, stream, description);
}

}  // namespace

namespace {

// What each embedded file is.
struct Kind {
    const char* mime;
    const char* description;
};
const Kind SNAPSHOT_ATTACHMENT{"application/json", "The report as the history keeps it"};
const Kind MANIFEST_ATTACHMENT{"application/json",
                               "What each chart shows and the digest of its readings"};
const Kind READINGS_ATTACHMENT{"application/octet-stream",
                               "A chart's readings in the canonical form"};

}  // namespace

// Returns the name, the compressed bytes and the original length; a zero from libdeflate means the
// output did not fit its buffer, which the compress bound is meant to rule out, so it is treated
// as a failed allocation.
ReportFiles::Packed pack_file(const QString& name, const QByteArray& bytes) {
    // libdeflate's fastest level: half the time of zlib's fastest on these files, and
    // smaller. The result is a zlib stream as FlateDecode takes it.
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!compressor) {
        throw std::bad_alloc();
    }
    const std::size_t bound =
        libdeflate_zlib_compress_bound(compressor.get(), std::size_t(bytes.size()));
    QByteArray out(int(bound), Qt::Uninitialized);
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), bytes.constData(),
                                                      std::size_t(bytes.size()), out.data(), bound);
    if (size == 0) {
        throw std::bad_alloc();
    }
    // The buffer was sized for the worst case; e.g. a bound of 1100 bytes with 300 written keeps
    // only those 300.
    out.truncate(int(size));
    return {name, out, bytes.size()};
}

// The order of `packed` is snapshot, manifest, then readings in manifest order; data.readings is
// indexed like manifest.charts, and a chart without a digest (its readings were not read) gets no
// file.
ReportFiles pack_report_files(ReportData data, ReportFiles::Packed snapshot) {
    ReportFiles files;
    files.packed.push_back(std::move(snapshot));
    files.packed.push_back(pack_file(MANIFEST_FILE, write_manifest(data.manifest)));
    std::set<QString> packed;
    for (std::size_t i = 0; i < data.manifest.charts.size(); ++i) {
        const ChartManifest& chart = data.manifest.charts[i];
        // Charts that show the same readings name one file.
        if (chart.sha256 && packed.insert(chart.readings_file).second) {
            files.packed.push_back(pack_file(chart.readings_file, data.readings[i]));
        }
    }
    // Moved only after the loop, which still reads data.manifest and data.readings.
    files.data = std::move(data);
    return files;
}

void embed_report_files(QPDF& pdf, const ReportFiles& files) {
    for (const ReportFiles::Packed& file : files.packed) {
        // Any name other than the snapshot's and the manifest's is taken to be a readings file.
        const Kind& kind = file.name == SNAPSHOT_FILE   ? SNAPSHOT_ATTACHMENT
                           : file.name == MANIFEST_FILE ? MANIFEST_ATTACHMENT
                                                        : READINGS_ATTACHMENT;
        attach_compressed(pdf, file.name, file.zlib, file.size, kind.mime, kind.description);
    }
}

namespace {

// Collects what a stream unpacks to and stops it past `limit`: a few kilobytes in a PDF can
// unpack to gigabytes.
class BoundedCollect : public Pipeline {
public:
    // No next pipeline: this stage is the end of the chain and keeps the bytes itself.
    BoundedCollect(QByteArray& out, std::int64_t limit, const QString& name)
        : Pipeline("bounded collect", nullptr), out_(out), limit_(limit), name_(name) {}
    void write(unsigned char const* data, size_t len) override {
        // Example: limit 10,000,000 with 9,500,000 collected and a 1,000,000-byte chunk gives
        // 1,000,000 > 500,000, so the partial output is dropped and the size error is thrown.
        if (std::int64_t(len) > limit_ - out_.size()) {
            over_ = true;
            out_.clear();
            throw_if_over();
        }
        out_.append(reinterpret_cast<const char*>(data), int(len));
    }
    void finish() override {}
    // The library may turn the throw in write into a failed read: this tells it apart.
    void throw_if_over() const {
        if (over_) {
            // Megabytes are whole millions by integer division: a limit of 52,428,800 reads as 52
            // MB.
            throw ReportFileError(QStringLiteral("its embedded file %1 unpacks to more than %2 MB")
                                      .arg(name_)
                                      .arg(limit_ / 1000000)
                                      .toStdString());
        }
    }

private:
    QByteArray& out_;
    std::int64_t limit_;
    QString name_;
    bool over_ = false;
};

// The embedded file `name` unpacked, within what is left of `budget`; none when absent.
std::optional<QByteArray> read_one(
    const std::map<std::string, std::shared_ptr<QPDFFileSpecObjectHelper>>& attached,
    const QString& name, std::int64_t& budget) {
    const auto found = attached.find(name.toStdString());
    if (found == attached.end()) {
        return std::nullopt;
    }
    QByteArray bytes;
    BoundedCollect collect(bytes, budget, name);
    QPDFObjectHandle stream = found->second->getEmbeddedFileStream();
    // The isStream check short-circuits, so a file specification without a stream counts as a
    // failed read; the data is fully decoded, warnings suppressed, with no retry.
    const bool read =
        stream.isStream() && stream.pipeStreamData(&collect, 0, qpdf_dl_all, true, false);
    // Must come before the `read` check so an over-limit stream is reported as such even when qpdf
    // turned the throw into a false return.
    collect.throw_if_over();
    if (!read) {
        throw ReportFileError(
            QStringLiteral("its embedded file %1 cannot be unpacked").arg(name).toStdString());
    }
    // The budget is passed by reference, so successive calls sharing one budget share what is left
    // of it.
    budget -= bytes.size();
    return bytes;
}

// Two embedded files of one name: a viewer may show one and the check read the other.
void refuse_names_given_twice(QPDF& pdf) {
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : names;
    if (!tree.isDictionary()) {
        return;
    }
    std::set<std::string> seen;
    // getEmbeddedFiles returns a map that keeps one entry per name, so duplicates can only be seen
    // by walking the name tree itself.
    for (const auto& [name, file] : QPDFNameTreeObjectHelper(tree, pdf)) {
        if (!seen.insert(name).second) {
            throw ReportFileError(QStringLiteral("it carries two embedded files named %1")
                                      .arg(excerpt(QString::fromStdString(name)))
                                      .toStdString());
        }
    }
}

// The files of this tool embedded in the PDF that `open` opens into the QPDF it is given.
std::map<QString, QByteArray> read_embedded(const std::function<void(QPDF&)>& open,
                                            bool with_readings = true) {
    std::map<QString, QByteArray> files;
    try {
        QPDF pdf;
        // With recovery off, a damaged cross-reference table fails the read instead of being
        // rebuilt.
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        open(pdf);
        refuse_names_given_twice(pdf);
        const auto attached = QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles();
        for (const QString& name : {SNAPSHOT_FILE, MANIFEST_FILE}) {
            // Declared inside the loop: the snapshot document and the manifest each get the full
            // bound.
            std::int64_t budget = MAX_STORED_FILE_BYTES;
            if (std::optional<QByteArray> bytes = read_one(attached, name, budget)) {
                files[name] = std::move(*bytes);
            }
        }
        const auto manifest = files.find(MANIFEST_FILE);
        // Without readings, or without a manifest, what was found is returned; embedded_report
        // decides whether it is enough.
        if (!with_readings || manifest == files.end()) {
            return files;
        }
        std::optional<Manifest> read;
        try {
            read = read_manifest(manifest->second);
        } catch (const ManifestError&) {
            return files;  // the snapshot document may still be of use
        }
        // All readings files together share this one budget.
        std::int64_t budget = max_readings_bytes();
        for (const ChartManifest& chart : read->charts) {
            // Skips a name already read, such as a readings file shared by charts or one named
            // like the snapshot or manifest.
            if (chart.sha256 && !files.count(chart.readings_file)) {
                if (std::optional<QByteArray> bytes =
                        read_one(attached, chart.readings_file, budget)) {
                    files[chart.readings_file] = std::move(*bytes);
                }
            }
        }
    } catch (const FileReadError&) {
        throw;  // the file itself could not be opened: told as such
    } catch (const std::exception& e) {
        // Errors thrown above, ReportFileError included, arrive here and are wrapped with their
        // message in parentheses.
        throw ReportFileError(
            QStringLiteral("it is not a readable PDF file (%1)").arg(e.what()).toStdString());
    }
    return files;
}

// Both files must be present; read_manifest's ManifestError passes out for a manifest that cannot
// be used.
EmbeddedReport embedded_report(std::map<QString, QByteArray> files) {
    EmbeddedReport report;
    report.files = std::move(files);
    const auto manifest = report.files.find(MANIFEST_FILE);
    const auto snapshot = report.files.find(SNAPSHOT_FILE);
    if (manifest == report.files.end() || snapshot == report.files.end()) {
        throw ReportFileError(
            "it carries no report data of this tool (it was not made by the tool, or was "
            "changed or printed again since)");
    }
    report.manifest = read_manifest(manifest->second);
    report.snapshot_document = snapshot->second;
    return report;
}

}  // namespace

std::map<QString, QByteArray> read_embedded_files(const QByteArray& pdf_bytes) {
    return read_embedded([&](QPDF& pdf) {
        pdf.processMemoryFile("report", pdf_bytes.constData(), std::size_t(pdf_bytes.size()));
    });
}

std::map<QString, QByteArray> read_embedded_files_at(const QString& path, bool with_readings) {
    return read_embedded(
        [&](QPDF& pdf) {
            const int fd = open_regular_file(path);
            // On success the FILE owns the descriptor; passing true to processFile lets qpdf close
            // the FILE when done.
            FILE* file = fdopen(fd, "rb");
            if (!file) {
                ::close(fd);
                throw FileReadError(QString::fromLocal8Bit(std::strerror(errno)).toStdString());
            }
            // Read as the objects are wanted: only the pages' index and the embedded files.
            pdf.processFile(QFile::encodeName(path).constData(), file, true);
        },
        with_readings);
}

EmbeddedReport read_embedded_report(const QByteArray& pdf_bytes) {
    return embedded_report(read_embedded_files(pdf_bytes));
}

EmbeddedReport read_embedded_report_at(const QString& path) {
    return embedded_report(read_embedded_files_at(path));
}

}  // namespace qx
