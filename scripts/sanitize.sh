#!/usr/bin/env bash
# Builds every program with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-san/ and runs the whole test suite there; any sanitizer report fails its test.
set -euo pipefail
source "$(dirname "$0")/common.sh"

SAN_BUILD="$ROOT/build-san"

install_missing_packages
# Unoptimised, so that no report is optimised away and every stack names its lines.
cmake -S "$ROOT" -B "$SAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON >/dev/null
cmake --build "$SAN_BUILD" -j"$(nproc)"

# Qt's libraries have no frame pointers: only the slow unwinder gives the full
# allocation stacks that tests/lsan.supp matches against. Leak checks stay on.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:fast_unwind_on_malloc=0"
ASAN_OPTIONS+=":detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Quoted: the options are split at spaces, which a checkout's path may hold.
export LSAN_OPTIONS="suppressions='$ROOT/tests/lsan.supp':print_suppressions=0"

cd "$SAN_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
