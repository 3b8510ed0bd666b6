#include "app/main_window.h"

namespace qx {

int run_program() { return 0; }

}  // namespace qx
