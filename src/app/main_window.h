#pragma once

namespace qx {

// Runs the whole program: opens the stores, builds the window and runs the event loop.
int run_program();

}  // namespace qx
