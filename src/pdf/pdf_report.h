#pragma once

#include <QIODevice>
#include <QSizeF>
#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "pdf/page_layout.h"
#include "pdf/report_files.h"
#include "report/manifest.h"
#include "report/report_snapshot.h"

namespace qx {

struct ReadingsBoard;

// Landscape A4 in points, and the margin of every laid-out page (0.07 inch).
inline const QSizeF A4_LANDSCAPE(841.89, 595.28);
constexpr double PAGE_MARGIN = 5.04;

// One generated report: the pages of a template, then every page of each certificate,
// then every page of each attachment.
class PDFReport {
public:
    // Looks `templ` up in TEMPLATES (PdfError when unknown) and lays out a private copy of
    // the completed snapshot; the caller's snapshot stays untouched. The charts' readings
    // are read from the controller files in `data_folder` (the working folder unless
    // given) for the data the PDF carries; none leaves that data out.
    PDFReport(const ReportSnapshot& report_data, const QString& templ,
              const std::optional<QString>& data_folder = QStringLiteral("."));

    ReportSnapshot report_data;
    // The manifest and readings embedded in the PDF with the snapshot document, read on
    // another thread while the pages are laid out and drawn; not valid without a folder.
    std::shared_future<ReportFiles> data;
    std::vector<PageElement> elements;
    // How errors name the appended files, in the order of cert_bytes and attach_bytes;
    // "certificate 2" and the like where no name is given.
    std::vector<QString> cert_names;
    std::vector<QString> attach_names;

    // Writes the whole PDF to a temporary file beside `fname_pdf` and renames it over the
    // target, so a failure leaves an earlier file intact. Throws PdfError with a message
    // for the user: "no content!" without pages, a certificate or attachment that is not a
    // readable PDF (naming it), or a target that cannot be written.
    void save_file(const QString& fname_pdf, QSizeF page_size = A4_LANDSCAPE) const;
    // The same document, in memory.
    QByteArray document(const QString& title, QSizeF page_size = A4_LANDSCAPE) const;

    // Told on the calling thread about ten times a second while the pages or the document
    // wait for the charts' readings, and between the stages of assembling the document (each
    // appended file opened and copied, each page drawn, the file written), with the share
    // of the charts read so far (0 to 1): a window keeps itself painted and its progress bar
    // moving with it.
    void while_waiting(std::function<void(double charts_read)> told);

private:
    // Waits for the readings to be read, telling `while_waiting` meanwhile.
    const ReportFiles& wait_for_data() const;
    // Tells `while_waiting` between stages of the work.
    void tell_between_stages() const;

    std::shared_ptr<ReadingsBoard> board_;
    void write_document(const QString& title, QSizeF page_size, QIODevice& device) const;
};

// For tests: how long the reading of a report's data waits before it starts (ms, 0 at
// first), as if the charts were long; returns the wait before.
int set_report_reading_pause_ms(int ms);

}  // namespace qx
