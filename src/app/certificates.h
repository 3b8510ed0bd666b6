#pragma once

namespace qx {

// Matches the report's charts against the stored certificates.
void refresh_autocert();

}  // namespace qx
