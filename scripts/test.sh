#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in an ordinary
# build, then once more in a build with AddressSanitizer (leak detection on)
# and UndefinedBehaviorSanitizer, where the first report fails the test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

# No debug information in the test build: it is most of what the compiler and
# linker write, and a failing test names its file and line by itself.
"$root/scripts/build.sh" "$root/build-test" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DTALVORO_WERROR=ON
(cd "$root/build-test" && ctest --output-on-failure -j"$(nproc)")

"$root/scripts/build.sh" "$root/build-test-sanitize" -DTALVORO_SANITIZE=ON -DTALVORO_WERROR=ON
supp="$root/tests/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
cd "$root/build-test-sanitize"
ctest --output-on-failure -j"$(nproc)"
