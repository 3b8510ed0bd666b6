#include "app/certificates.h"

namespace qx {

// Certificates are matched once the certificate page is built.
void refresh_autocert() {}

}  // namespace qx
