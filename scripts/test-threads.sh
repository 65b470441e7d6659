#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (in build-test-tsan) and runs every
# one of them, so that every test that starts a thread - the export's commit
# queue, the online workers, the search over every conversation, the store's
# worker reads - runs under it; the first report fails the test. Slower than
# the test command by several times, so it is run by hand, not by CI:
#   bash scripts/test-threads.sh            # all tests
#   bash scripts/test-threads.sh -R commit  # further arguments go to ctest
# Qt and GLib are not built with the sanitizer; tests/tsan/qt.supp says why
# reports made from inside them are dropped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-test-tsan" -DTALVORO_TSAN=ON -DTALVORO_WERROR=ON
# Some tests fork a child (to drop privileges, or to be killed mid-write);
# the child only does its own work, so forking a threaded process is allowed.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/tsan/qt.supp"
# Qt Test's own limit per test function, in milliseconds, raised like ctest's.
export QTEST_FUNCTION_TIMEOUT=1200000
cd "$root/build-test-tsan"
ctest --output-on-failure -j"$(nproc)" "$@"
