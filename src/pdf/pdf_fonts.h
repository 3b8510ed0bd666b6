#pragma once

#include <QString>

namespace qx {

// The family of the Courier face every page is set in: the metric-compatible URW face of
// the Debian package fonts-urw-base35 (regular, bold, italic, bold italic), loaded from its
// files once, so no page depends on how the machine resolves "Courier". Qt embeds it as a
// subset. Throws PdfError when the files are missing.
QString courier_family();

}  // namespace qx
