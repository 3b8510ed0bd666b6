#include "store/pdf_check.h"

#include <exception>

// qpdf's own pointers only, without its transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <map>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <stdexcept>
#include <vector>

namespace qx {

namespace {

// Pages' content above this size unpacked, in all, is refused rather than inflated for ever.
constexpr std::size_t MAX_CONTENT_BYTES = 256u * 1000 * 1000;

[[noreturn]] void refuse(const QString& why) {
    throw PdfCheckError(why.toStdString());
}

// Counts what the streams of a document unpack to and stops them at MAX_CONTENT_BYTES.
class BoundedDiscard : public Pipeline {
public:
    BoundedDiscard() : Pipeline("bounded discard", nullptr) {}
    void write(unsigned char const*, size_t len) override {
        total_ += len;
        if (total_ > MAX_CONTENT_BYTES) {
            throw std::length_error("content too long");  // stops the library's unpacking
        }
    }
    void finish() override {}
    // Refuses the document once its content went past the bound (the library reports the
    // stream that did so as unreadable).
    void refuse_if_over() const {
        if (total_ > MAX_CONTENT_BYTES) {
            refuse(QStringLiteral("the content of its pages unpacks to more than %1 MB")
                       .arg(MAX_CONTENT_BYTES / 1000000));
        }
    }

private:
    std::size_t total_ = 0;
};

// The content streams read so far, each read once however many pages or times name it,
// and what they unpacked to together.
struct ContentRead {
    BoundedDiscard discard;
    std::set<QPDFObjGen> seen;
};

// The object's /Type, read directly: the library's own type tests walk the whole page
// tree first.
bool has_type(QPDFObjectHandle dict, const char* type) {
    QPDFObjectHandle value = dict.getKey("/Type");
    return value.isName() && value.getName() == type;
}

bool is_page_tree_node(QPDFObjectHandle node) {
    return has_type(node, "/Pages") || node.hasKey("/Kids");
}

// Walks the page tree without recursion, before the PDF library walks it with recursion.
void check_page_tree(QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary() || !root.getKey("/Kids").isArray()) {
        refuse(QStringLiteral("the document has no page tree"));
    }
    struct Node {
        QPDFObjectHandle object;
        int depth;
    };
    std::vector<Node> todo{{root, 0}};
    std::set<QPDFObjGen> seen;
    std::size_t pages = 0;
    while (!todo.empty()) {
        Node node = todo.back();
        todo.pop_back();
        if (!is_page_tree_node(node.object)) {
            ++pages;
            continue;
        }
        if (node.object.isIndirect() && !seen.insert(node.object.getObjGen()).second) {
            refuse(QStringLiteral("its page tree loops back on itself"));
        }
        QPDFObjectHandle kids = node.object.getKey("/Kids");
        if (!kids.isArray()) {
            refuse(QStringLiteral("a node of its page tree lists no pages"));
        }
        if (node.depth >= MAX_PAGE_TREE_DEPTH) {
            refuse(QStringLiteral("its page tree is nested more than %1 levels deep")
                       .arg(MAX_PAGE_TREE_DEPTH));
        }
        for (int i = 0; i < kids.getArrayNItems(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary() ||
                (!is_page_tree_node(kid) && !has_type(kid, "/Page") && kid.hasKey("/Type"))) {
                refuse(QStringLiteral("its page tree holds something that is not a page (%1)")
                           .arg(QString::fromLatin1(kid.isDictionary() ? "dictionary"
                                                                       : kid.getTypeName())));
            }
            todo.push_back({kid, node.depth + 1});
        }
    }
    if (pages == 0) {
        refuse(QStringLiteral("the document has no pages"));
    }
}

// A page must carry its content: a damaged file can leave a page that names content the
// file no longer holds, which would be appended as a blank page.
void check_page_content(QPDFPageObjectHelper page, std::size_t number, ContentRead& read) {
    // The library counts a key whose object is missing as absent: look at the entry itself.
    std::map<std::string, QPDFObjectHandle> entries = page.getObjectHandle().getDictAsMap();
    const auto entry = entries.find("/Contents");
    if (entry == entries.end()) {
        return;  // a page left blank on purpose
    }
    QPDFObjectHandle contents = entry->second;
    if (contents.isNull() && !contents.isIndirect()) {
        return;
    }
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        streams = contents.getArrayAsVector();
    } else {
        streams.push_back(contents);
    }
    for (QPDFObjectHandle stream : streams) {
        if (stream.isStream() && stream.isIndirect() &&
            !read.seen.insert(stream.getObjGen()).second) {
            continue;
        }
        bool filtered = false;
        const bool piped =
            stream.isStream() &&
            stream.pipeStreamData(&read.discard, &filtered, 0, qpdf_dl_generalized, true, false);
        read.discard.refuse_if_over();
        if (!piped) {
            refuse(QStringLiteral("the content of page %1 cannot be read").arg(number));
        }
    }
}

}  // namespace

std::unique_ptr<QPDF> open_whole_pdf(const QByteArray& data, const std::string& description) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        // The library's own repair rebuilds damaged cross-references, as PDF viewers do;
        // what it cannot recover is refused by the checks below.
        pdf->processMemoryFile(description.c_str(), data.constData(),
                               static_cast<size_t>(data.size()));
        check_page_tree(*pdf);
        std::size_t number = 0;
        ContentRead read;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            check_page_content(page, ++number, read);
        }
    } catch (const PdfCheckError&) {
        throw;
    } catch (const QPDFExc& e) {
        // Without the user's password the pages cannot be read, nor appended to a report.
        if (e.getErrorCode() == qpdf_e_password) {
            refuse(QStringLiteral("the document is protected by a password"));
        }
        refuse(QString::fromStdString(e.getMessageDetail()));
    } catch (const std::exception& e) {
        refuse(QString::fromStdString(e.what()));
    }
    return pdf;
}

bool is_readable_pdf(const QByteArray& data, QString* why) {
    try {
        open_whole_pdf(data, "PDF document");
        return true;
    } catch (const PdfCheckError& e) {
        if (why) {
            *why = QString::fromStdString(e.what());
        }
        return false;
    }
}

}  // namespace qx
