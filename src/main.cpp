#include "app/main_window.h"

int main() {
    return qx::run_program();
}
