#include "pdf/pdf_report.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

// qpdf's own pointers only, without its transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <thread>

#include "pdf/active_content.h"
#include "pdf/report_files.h"
#include "pdf/templates.h"
#include "pdf/typesetter.h"
#include "store/pdf_check.h"
#include "store/regular_file.h"
#include "store/version.h"

namespace qx {

namespace {

const char* const PRODUCT = "Quellix Report Tool";

std::string pdf_date(const QDateTime& at) {
    const int offset = at.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? '-' : '+';
    return (QStringLiteral("D:") + at.toString(QStringLiteral("yyyyMMddHHmmss")) + sign +
            QStringLiteral("%1'%2'")
                .arg(std::abs(offset) / 60, 2, 10, QChar('0'))
                .arg(std::abs(offset) % 60, 2, 10, QChar('0')))
        .toStdString();
}

// Qt writes fonts that it has cut to the glyphs used without the tag that names a subset;
// add one, so that PDF tools see them as what they are.
void tag_subset_fonts(QPDFObjectHandle resources, std::set<QPDFObjGen>& done) {
    if (!resources.isDictionary() || !resources.getKey("/Font").isDictionary()) {
        return;
    }
    QPDFObjectHandle fonts = resources.getKey("/Font");
    for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary() || !done.insert(font.getObjGen()).second ||
            !font.getKey("/BaseFont").isName()) {
            continue;
        }
        const std::string base = font.getKey("/BaseFont").getName().substr(1);
        if (base.size() > 7 && base[6] == '+') {
            continue;
        }
        const QByteArray hash = QCryptographicHash::hash(
            QByteArray::fromStdString(base + font.getObjGen().unparse()), QCryptographicHash::Sha1);
        std::string tag;
        for (int i = 0; i < 6; ++i) {
            tag += char('A' + static_cast<unsigned char>(hash[i]) % 26);
        }
        const QPDFObjectHandle name = QPDFObjectHandle::newName("/" + tag + "+" + base);
        font.replaceKey("/BaseFont", name);
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        for (int i = 0; descendants.isArray() && i < descendants.getArrayNItems(); ++i) {
            QPDFObjectHandle cid = descendants.getArrayItem(i);
            if (cid.isDictionary()) {
                cid.replaceKey("/BaseFont", name);
                if (cid.getKey("/FontDescriptor").isDictionary()) {
                    cid.getKey("/FontDescriptor").replaceKey("/FontName", name);
                }
            }
        }
        if (font.getKey("/FontDescriptor").isDictionary()) {
            font.getKey("/FontDescriptor").replaceKey("/FontName", name);
        }
    }
}

// Qt writes page sizes in whole points and draws from the top of that size: give each
// laid-out page its exact size and move its content and links up by the difference.
void fix_laid_out_page(QPDF& pdf, QPDFPageObjectHelper page, QSizeF size,
                       std::set<QPDFObjGen>& fonts) {
    QPDFObjectHandle dict = page.getObjectHandle();
    const QPDFObjectHandle::Rectangle box = dict.getKey("/MediaBox").getArrayAsRectangle();
    const double dy = size.height() - (box.ury - box.lly);
    dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                     0, 0, size.width(), size.height())));
    if (std::abs(dy) > 1e-9) {
        page.addPageContents(
            QPDFObjectHandle::newStream(
                &pdf, "1 0 0 1 0 " + QString::number(dy, 'f', 4).toStdString() + " cm\n"),
            true);
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations()) {
            QPDFObjectHandle::Rectangle r = annotation.getRect();
            annotation.getObjectHandle().replaceKey(
                "/Rect", QPDFObjectHandle::newArray(
                             QPDFObjectHandle::Rectangle(r.llx, r.lly + dy, r.urx, r.ury + dy)));
        }
    }
    tag_subset_fonts(dict.getKey("/Resources"), fonts);
}

// A certificate or attachment as a PDF document whose pages can be appended whole, with
// nothing left on them that acts by itself; anything else (not a PDF, pages lost beyond
// repair, locked by a password, without pages) is refused naming the file.
std::unique_ptr<QPDF> open_appended(const QByteArray& bytes, const QString& name) {
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = open_whole_pdf(bytes, name.toStdString());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            remove_active_content(page);
        }
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The %1 is not a readable PDF file (%2).")
                           .arg(name, QString::fromStdString(e.what()))
                           .toStdString());
    }
    return pdf;
}

// The writer's output straight into the file: the document is not held in memory whole
// once more. A failed write leaves the device in error, which its owner reports (a save
// file refuses to commit).
class DeviceOutput : public Pipeline {
public:
    explicit DeviceOutput(QIODevice& device)
        : Pipeline("report output", nullptr), device_(device) {}
    using Pipeline::write;
    void write(unsigned char const* data, size_t len) override {
        device_.write(reinterpret_cast<const char*>(data), qint64(len));
    }
    void finish() override {}

private:
    QIODevice& device_;
};

QString name_of(const std::vector<QString>& names, std::size_t i, const QString& kind) {
    return i < names.size() && !names[i].isEmpty() ? QStringLiteral("%1 \"%2\"").arg(kind, names[i])
                                                   : QStringLiteral("%1 %2").arg(kind).arg(i + 1);
}

// How often a wait for the readings tells its listener.
constexpr std::chrono::milliseconds WAIT_TELL_INTERVAL(100);

std::atomic<int> reading_pause_ms{0};

}  // namespace

// The digests of the charts read so far, as the reading thread tells them; and who is told
// while the pages wait for them.
struct ReadingsBoard {
    std::mutex mutex;
    std::condition_variable told;
    std::map<QString, QString> digests;
    std::size_t charts = 0;  // in the report
    std::size_t read = 0;    // charts told so far
    bool finished = false;
    std::function<void(double)> waiting;  // used on the GUI thread only

    // Of the charts, those read; with the mutex held.
    double share() const { return charts ? double(read) / double(charts) : 1.0; }
    double share_read() {
        const std::lock_guard<std::mutex> lock(mutex);
        return share();
    }
};

PDFReport::PDFReport(const ReportSnapshot& report_data_, const QString& templ,
                     const std::optional<QString>& data_folder)
    : report_data(report_data_) {
    const auto it = TEMPLATES.find(templ);
    if (it == TEMPLATES.end()) {
        throw PdfError(
            QStringLiteral("There is no page template \"%1\".").arg(templ).toStdString());
    }
    DataDigests digests;
    if (data_folder) {
        // The pages are laid out and drawn while the readings are read; a chart page waits
        // only for its own chart's digest, which comes in page order.
        auto board = std::make_shared<ReadingsBoard>();
        board->charts = report_data.charts.size();
        board_ = board;
        // One thread beside the drawing does it all, the charts' digests first: on two cores
        // a second one would only take turns with the drawing.
        data =
            std::async(std::launch::async, [read = prepare_report_data(report_data, *data_folder),
                                            report = report_data, board] {
                struct Finish {
                    ReadingsBoard& b;
                    ~Finish() {
                        const std::lock_guard<std::mutex> lock(b.mutex);
                        b.finished = true;
                        b.told.notify_all();
                    }
                } finish{*board};
                std::this_thread::sleep_for(std::chrono::milliseconds(reading_pause_ms.load()));
                ReportData d = read([&](const ChartManifest& chart) {
                    const std::lock_guard<std::mutex> lock(board->mutex);
                    board->digests[chart.name] = chart.sha256 ? chart.sha256->left(16) : QString();
                    ++board->read;
                    board->told.notify_all();
                });
                return pack_report_files(std::move(d),
                                         pack_file(SNAPSHOT_FILE, write_snapshot_document(report)));
            }).share();
        digests = [board, data = data](const QString& chart) {
            {
                std::unique_lock<std::mutex> lock(board->mutex);
                const auto known_or_done = [&] {
                    return board->finished || board->digests.count(chart);
                };
                while (!board->told.wait_for(lock, WAIT_TELL_INTERVAL, known_or_done)) {
                    if (board->waiting) {
                        const double read = board->share();
                        lock.unlock();
                        board->waiting(read);
                        lock.lock();
                    }
                }
                const auto known = board->digests.find(chart);
                if (known != board->digests.end()) {
                    return known->second;
                }
            }
            try {
                data.get();
            } catch (const std::exception& e) {
                throw PdfError(QStringLiteral("The report's data could not be read (%1).")
                                   .arg(QString::fromUtf8(e.what()))
                                   .toStdString());
            }
            return QString();
        };
    }
    elements = it->second(report_data, digests);
}

void PDFReport::write_document(const QString& title, QSizeF page_size, QIODevice& device) const {
    if (elements.empty()) {
        throw PdfError("no content!");
    }
    // Every document stays open until the output is written: qpdf copies pages lazily. The
    // appended ones are opened first, as the laid-out pages count theirs.
    std::vector<std::unique_ptr<QPDF>> sources;
    const std::vector<QByteArray> none;
    const auto& certs = report_data.cert_bytes ? *report_data.cert_bytes : none;
    const auto& attachments = report_data.attach_bytes ? *report_data.attach_bytes : none;
    for (std::size_t i = 0; i < certs.size(); ++i) {
        sources.push_back(open_appended(certs[i], name_of(cert_names, i, "certificate")));
        tell_between_stages();
    }
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        sources.push_back(open_appended(attachments[i], name_of(attach_names, i, "attachment")));
        tell_between_stages();
    }
    PageNumbering numbering{_line_footer(QString()).style, 0};
    numbering.style.align = TextAlign::Right;
    for (const auto& source : sources) {
        numbering.appended += int(QPDFPageDocumentHelper(*source).getAllPages().size());
    }

    const QByteArray laid_bytes = render_pdf(elements, SheetGeometry{page_size, PAGE_MARGIN},
                                             numbering, [this] { tell_between_stages(); });
    tell_between_stages();
    auto laid = std::make_unique<QPDF>();
    laid->setSuppressWarnings(true);
    laid->processMemoryFile("report pages", laid_bytes.constData(),
                            static_cast<size_t>(laid_bytes.size()));
    std::set<QPDFObjGen> fonts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*laid).getAllPages()) {
        fix_laid_out_page(*laid, page, page_size, fonts);
    }
    sources.insert(sources.begin(), std::move(laid));

    try {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper out_pages(out);
        for (const auto& source : sources) {
            // A document's links between its own pages are kept: its pages are copied
            // first without their annotations, which follow once every page a link may
            // lead to has its copy (a link to a page not yet copied was left leading
            // nowhere).
            std::vector<QPDFObjectHandle> annotations;
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
                QPDFObjectHandle dict = page.getObjectHandle();
                QPDFObjectHandle annots = dict.getKey("/Annots");
                annotations.push_back(annots.isArray() && !annots.isIndirect()
                                          ? source->makeIndirectObject(annots)
                                          : annots);
                dict.removeKey("/Annots");
                out_pages.addPage(page, false);
            }
            const std::vector<QPDFObjectHandle>& copied = out.getAllPages();
            const std::size_t first = copied.size() - annotations.size();
            for (std::size_t i = 0; i < annotations.size(); ++i) {
                if (annotations[i].isIndirect()) {
                    QPDFObjectHandle page = copied[first + i];
                    page.replaceKey("/Annots", out.copyForeignObject(annotations[i]));
                }
            }
            tell_between_stages();
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(PRODUCT));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(std::string(PRODUCT) + " " +
                                                                       VERSION.toStdString()));
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(PRODUCT));
        const std::string now = pdf_date(QDateTime::currentDateTime());
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(now));
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(now));
        out.getTrailer().replaceKey("/Info", out.makeIndirectObject(info));
        if (data.valid()) {
            embed_report_files(out, wait_for_data());
        }
        tell_between_stages();

        QPDFWriter writer(out);
        DeviceOutput output(device);
        writer.setOutputPipeline(&output);
        writer.setObjectStreamMode(qpdf_o_generate);
        // Packed streams are copied as they are packed: unpacking and packing again every
        // image of the appended files took minutes for a small file that unpacks to
        // gigabytes. Streams stored unpacked are packed.
        writer.setDecodeLevel(qpdf_dl_none);
        for (QPDFObjectHandle object : out.getAllObjects()) {
            if (object.isStream() && object.getDict().hasKey("/Filter")) {
                object.setFilterOnWrite(false);
            }
        }
        for (const auto& source : sources) {
            writer.setMinimumPDFVersion(source->getPDFVersion());
        }
        writer.write();
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The report could not be assembled (%1).")
                           .arg(QString::fromStdString(e.what()))
                           .toStdString());
    }
}

void PDFReport::while_waiting(std::function<void(double charts_read)> told) {
    if (board_) {
        board_->waiting = std::move(told);
    }
}

void PDFReport::tell_between_stages() const {
    if (board_ && board_->waiting) {
        board_->waiting(board_->share_read());
    }
}

const ReportFiles& PDFReport::wait_for_data() const {
    while (data.wait_for(WAIT_TELL_INTERVAL) != std::future_status::ready) {
        if (board_ && board_->waiting) {
            board_->waiting(board_->share_read());
        }
    }
    return data.get();
}

QByteArray PDFReport::document(const QString& title, QSizeF page_size) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write_document(title, page_size, buffer);
    return buffer.data();
}

void PDFReport::save_file(const QString& fname_pdf, QSizeF page_size) const {
    QSaveFile file(fname_pdf);
    std::optional<QString> failure = output_refusal(fname_pdf);
    if (!failure) {
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
        } else {
            write_document(QFileInfo(fname_pdf).fileName(), page_size, file);
            failure = commit_whole(file);
        }
    }
    if (failure) {
        throw PdfError(QStringLiteral("The report cannot be written to %1: %2.")
                           .arg(fname_pdf, *failure)
                           .toStdString());
    }
}

int set_report_reading_pause_ms(int ms) {
    return reading_pause_ms.exchange(ms);
}

}  // namespace qx
