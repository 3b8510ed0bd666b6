#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "report/manifest.h"

class QPDF;

namespace qx {

// A PDF that cannot be read, or that is not a report of this tool.
class ReportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a report carries: the snapshot document exactly as the history keeps it, the
// manifest, and each read chart's readings in the canonical form (once for charts that
// show the same readings), each compressed as the PDF stores it (the costly part, so that
// it can be done beside the drawing of the pages).
struct ReportFiles {
    ReportData data;
    struct Packed {
        QString name;
        QByteArray zlib;
        std::int64_t size = 0;
    };
    std::vector<Packed> packed;
};
// One file compressed.
ReportFiles::Packed pack_file(const QString& name, const QByteArray& bytes);
// The snapshot document (SNAPSHOT_FILE, packed on its own), the manifest and the readings,
// one file per readings file the manifest names.
ReportFiles pack_report_files(ReportData data, ReportFiles::Packed snapshot);

// Attaches the files to `pdf` as PDF embedded files.
void embed_report_files(QPDF& pdf, const ReportFiles& files);

// The files of this tool embedded in a PDF, by name: the snapshot document and the manifest
// (each unpacked to at most MAX_STORED_FILE_BYTES) and the readings files a readable
// manifest names; other embedded files are not unpacked. Throws ReportFileError when the
// bytes are not a readable PDF or a file unpacks to more than its bound.
std::map<QString, QByteArray> read_embedded_files(const QByteArray& pdf_bytes);
// The same for the PDF file at `path`, read as its objects are wanted rather than whole, so
// that a report of any size the tool writes can be read back; without `with_readings`
// only the snapshot document and the manifest. Throws FileReadError when the file cannot
// be opened or is not a regular file.
std::map<QString, QByteArray> read_embedded_files_at(const QString& path,
                                                     bool with_readings = true);

// The embedded files of a report of this tool: its snapshot document and manifest. Throws
// ReportFileError, saying what is wrong, for a PDF from elsewhere or a damaged one, and
// ManifestError for a manifest this version cannot use.
struct EmbeddedReport {
    QByteArray snapshot_document;
    Manifest manifest;
    std::map<QString, QByteArray> files;
};
EmbeddedReport read_embedded_report(const QByteArray& pdf_bytes);
EmbeddedReport read_embedded_report_at(const QString& path);

}  // namespace qx
