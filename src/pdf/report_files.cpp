#include "pdf/report_files.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

namespace qx {

namespace {

void attach(QPDF& pdf, const QString& name, const QByteArray& data, const char* mime,
            const char* description) {
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(
        pdf, std::string(data.constData(), std::size_t(data.size())));
    stream.setSubtype(mime);
    QPDFFileSpecObjectHelper attached =
        QPDFFileSpecObjectHelper::createFileSpec(pdf, name.toStdString(), stream);
    attached.setDescription(description);
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(name.toStdString(), attached);
}

}  // namespace

void embed_report_files(QPDF& pdf, const ReportData& data, const QByteArray& snapshot_document) {
    attach(pdf, SNAPSHOT_FILE, snapshot_document, "application/json",
           "The report as the history keeps it");
    attach(pdf, MANIFEST_FILE, write_manifest(data.manifest), "application/json",
           "What each chart shows and the digest of its readings");
    for (std::size_t i = 0; i < data.manifest.charts.size(); ++i) {
        if (data.manifest.charts[i].sha256) {
            attach(pdf, data.manifest.charts[i].readings_file, data.readings[i],
                   "application/octet-stream", "A chart's readings in the canonical form");
        }
    }
}

std::map<QString, QByteArray> read_embedded_files(const QByteArray& pdf_bytes) {
    std::map<QString, QByteArray> files;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("report", pdf_bytes.constData(), std::size_t(pdf_bytes.size()));
        for (const auto& [name, attached] : QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles()) {
            const std::shared_ptr<Buffer> data =
                attached->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
            files[QString::fromStdString(name)] =
                QByteArray(reinterpret_cast<const char*>(data->getBuffer()), int(data->getSize()));
        }
    } catch (const std::exception& e) {
        throw ReportFileError(
            QStringLiteral("it is not a readable PDF file (%1)").arg(e.what()).toStdString());
    }
    return files;
}

EmbeddedReport read_embedded_report(const QByteArray& pdf_bytes) {
    EmbeddedReport report;
    report.files = read_embedded_files(pdf_bytes);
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

}  // namespace qx
