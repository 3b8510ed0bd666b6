/*
 * Starts the program by passing its arguments to run_program and returning its exit code.
 */
#include "app/main_window.h"

int main(int argc, char** argv) {
    return qx::run_program(argc, argv);
}
