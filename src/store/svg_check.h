#pragma once

#include <QByteArray>
#include <stdexcept>

namespace qx {

// Why an SVG document is not drawn, in words for the user.
class SvgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses an SVG document that would make its renderer open anything outside it: every
// reference (an href in any namespace) must point into the document ("#id") or carry
// its data ("data:"), and an embedded image must declare no more pixels than a PNG may
// (png_image.h). Also refuses what is not well-formed XML. Throws SvgError.
void check_self_contained_svg(const QByteArray& svg);

}  // namespace qx
