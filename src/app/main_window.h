#pragma once

namespace qx {

// Runs the whole program: opens the stores, builds the window and runs the event loop.
// It takes no arguments but "--help" (its usage, exit status 0) and, from its launcher,
// "--cannot-start TEXT" (TEXT shown in a message, exit status 1); any other is refused
// with its usage (exit status 2) before anything is opened.
int run_program(int argc = 1, char** argv = nullptr);

// Builds the window into WINDOW and runs every area's set-up, without showing it.
void build_window();
// Shows the window and does the start-up steps that follow showing it.
void show_window();
// The whole life of the program: build, show, run the event loop until the window closes.
int init_widgets();
// Whether a request to terminate or Ctrl-C ended the run: every event loop was told to
// return, an open prompt's as if it were cancelled, so no answer given meanwhile is the
// user's.
bool quitting();

}  // namespace qx
