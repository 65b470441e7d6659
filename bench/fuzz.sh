#!/usr/bin/env bash
# Builds one fuzz target with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a while on a copy of its seed
# corpus (new inputs it finds stay in build-fuzz/corpus/TARGET, not in the tree).
#
#   bash bench/fuzz.sh TARGET SECONDS      e.g. bash bench/fuzz.sh ini 600
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz.sh TARGET SECONDS (targets: tests/fuzz/fuzz_*.cpp)}"
seconds="${2:?usage: fuzz.sh TARGET SECONDS}"
build="$root/build-fuzz"
seeds="$root/tests/fuzz/corpus/$target"
[ -f "$root/tests/fuzz/fuzz_$target.cpp" ] || { echo "no fuzz target $target" >&2; exit 2; }

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTALVORO_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j"${JOBS:-2}"

work="$build/corpus/$target"
mkdir -p "$work" "$build/crashes/$target"
cp -n "$seeds"/* "$work"/ 2>/dev/null || true
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
cd "$build/crashes/$target"
exec "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 "$work"
