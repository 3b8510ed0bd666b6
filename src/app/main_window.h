#pragma once

namespace qx {

// Runs the whole program: opens the stores, builds the window and runs the event loop.
int run_program();

// Builds the window into WINDOW and runs every area's set-up, without showing it.
void build_window();
// Shows the window and does the start-up steps that follow showing it.
void show_window();
// The whole life of the program: build, show, run the event loop until the window closes.
int init_widgets();

}  // namespace qx
