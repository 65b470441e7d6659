#!/usr/bin/env bash
# Builds the benchmark runner (Release, in build-bench), generates the large
# store once into a cache folder, and runs the viewer against the sqlite3 shell.
# Arguments go to the runner (e.g. --runs 7, --cli-runs 5). The store's size and
# seed come from TALVORO_BENCH_CONTACTS, _MESSAGES, _BIG and _SEED (a quick look
# at the table: TALVORO_BENCH_CONTACTS=300 TALVORO_BENCH_MESSAGES=60000
# TALVORO_BENCH_BIG=20000); the cache folder from TALVORO_BENCH_CACHE (default
# .bench-cache in the repository).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target talvoro-bench talvoro-export >&2

contacts="${TALVORO_BENCH_CONTACTS:-5000}"
messages="${TALVORO_BENCH_MESSAGES:-1000000}"
big="${TALVORO_BENCH_BIG:-200000}"
seed="${TALVORO_BENCH_SEED:-20121107}"
cache="${TALVORO_BENCH_CACHE:-$root/.bench-cache}"
store="$cache/store-c$contacts-m$messages-b$big-s$seed"

# Debian's interpreter: the one on PATH may be a copy without the sqlite3 module.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$store/account" ]; then
  echo "Generating the store into $store (about a minute at full size)..." >&2
  rm -rf "$store.partial" "$store"
  mkdir -p "$cache"
  account_dir="$("$python" "$root/bench/generate_store.py" "$store.partial" --contacts "$contacts" \
    --messages "$messages" --big "$big" --seed "$seed")"
  mv "$store.partial" "$store"
  # Written last: a store without it is incomplete and made again.
  basename "$account_dir" > "$store/account"
fi

# The same size in the split layout of current app versions.
split_store="$cache/split-c$contacts-m$messages-b$big-s$seed"
if [ ! -f "$split_store/account" ]; then
  echo "Generating the split-layout store into $split_store..." >&2
  rm -rf "$split_store.partial" "$split_store"
  mkdir -p "$cache"
  account_dir="$("$python" "$root/bench/generate_store.py" "$split_store.partial" --contacts "$contacts" \
    --messages "$messages" --big "$big" --seed "$seed" --layout split)"
  mv "$split_store.partial" "$split_store"
  basename "$account_dir" > "$split_store/account"
fi

# Times print the same on every machine; both sides convert them alike.
export TZ=UTC
# The table's last timed row, the export of every conversation by
# talvoro-export, is timed by cli_export_vs_sqlite3.sh on the same store.
exec "$build/bench/talvoro-bench" "$store/$(cat "$store/account")" \
  --cli-export "$build/src/talvoro-export" --cli-script "$root/bench/cli_export_vs_sqlite3.sh" \
  --split "$split_store/$(cat "$split_store/account")" "$@"
