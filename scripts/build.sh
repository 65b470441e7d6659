#!/usr/bin/env bash
# Configures and builds into the folder given (default: build). Further
# arguments: "-D…" ones go to CMake's configure step (e.g.
# -DTALVORO_SANITIZE=ON), the others name the only targets to build (default:
# everything).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift $(( $# > 0 ? 1 : 0 ))
configure=()
targets=()
for a in "$@"; do
  case "$a" in
    -D*) configure+=("$a") ;;
    *) targets+=(--target "$a") ;;
  esac
done
command -v ccache >/dev/null && configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
