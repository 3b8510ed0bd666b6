#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>

class QPDF;

namespace qx {

// How deep a page tree may nest: real documents need a few levels; thousands would
// exhaust the stack of the PDF library, which walks the tree by recursion.
constexpr int MAX_PAGE_TREE_DEPTH = 64;

// Why a PDF document's pages cannot be read whole, in words for the user.
class PdfCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `data` as a PDF document whose pages can be read whole: opened with the PDF library's
// own repair of damaged cross-references, its page tree walked within
// MAX_PAGE_TREE_DEPTH and holding nothing but pages, at least one page, and the content
// of every page present and decodable. Throws PdfCheckError otherwise. The document reads
// `data` in place: it must outlive the document.
std::unique_ptr<QPDF> open_whole_pdf(const QByteArray& data, const std::string& description);

// Whether `data` is such a document: only such files are stored to be appended to
// reports. When it is not, `why` (if given) gets a short reason for the user.
bool is_readable_pdf(const QByteArray& data, QString* why = nullptr);

}  // namespace qx
