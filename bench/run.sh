#!/usr/bin/env bash
# Builds the benchmark runner (Release, in build-bench), generates the large
# store once into a cache folder, and runs the viewer against the sqlite3 shell.
# "--scale 10" takes the store ten times the size (20,000 contacts, 10,000,000
# messages, conversations of 1,000,000 and 200,000) and its table: the
# scrolling and memory rows instead of the split layout and the export of
# every conversation. Other arguments go to the runner (e.g. --runs 7,
# --cli-runs 5). The store's size and seed can be set by TALVORO_BENCH_CONTACTS,
# _MESSAGES, _BIG, _SECOND and _SEED (a quick look at the table:
# TALVORO_BENCH_CONTACTS=300 TALVORO_BENCH_MESSAGES=60000
# TALVORO_BENCH_BIG=20000); the cache folder by TALVORO_BENCH_CACHE (default
# .bench-cache in the repository).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scale=1
runner_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale="${2:?--scale needs 1 or 10}"; shift 2 ;;
    *) runner_args+=("$1"); shift ;;
  esac
done
case "$scale" in
  1) defaults=(5000 1000000 200000 0) ;;
  10) defaults=(20000 10000000 1000000 200000) ;;
  *) echo "run.sh: --scale takes 1 or 10" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh"

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVORO_BUILD_BENCH=ON -DTALVORO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target talvoro-bench talvoro-export >&2

contacts="${TALVORO_BENCH_CONTACTS:-${defaults[0]}}"
messages="${TALVORO_BENCH_MESSAGES:-${defaults[1]}}"
big="${TALVORO_BENCH_BIG:-${defaults[2]}}"
second="${TALVORO_BENCH_SECOND:-${defaults[3]}}"
seed="${TALVORO_BENCH_SEED:-20121107}"
cache="${TALVORO_BENCH_CACHE:-$root/.bench-cache}"
sizes=(--contacts "$contacts" --messages "$messages" --big "$big" --second "$second" --seed "$seed")
store="$cache/store-c$contacts-m$messages-b$big-s$seed"
[ "$second" = 0 ] || store="$cache/store-c$contacts-m$messages-b$big-x$second-s$seed"

# Debian's interpreter: the one on PATH may be a copy without the sqlite3 module.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$store/account" ]; then
  echo "Generating the store into $store (a minute or two at ten times the size)..." >&2
  rm -rf "$store.partial" "$store"
  mkdir -p "$cache"
  account_dir="$(nice -n 19 "$python" "$root/bench/generate_store.py" "$store.partial" "${sizes[@]}")"
  mv "$store.partial" "$store"
  # Written last: a store without it is incomplete and made again.
  basename "$account_dir" > "$store/account"
fi

# Times print the same on every machine; both sides convert them alike.
export TZ=UTC

if [ "$scale" = 10 ]; then
  exec "$build/bench/talvoro-bench" "$store/$(cat "$store/account")" --targets 10 --second-user wxid_bigconversation1 \
    --only first,second,open,scroll,jump,search,html,xls,searchall,memory ${runner_args[@]+"${runner_args[@]}"}
fi

# The same size in the split layout of current app versions.
split_store="$cache/split-c$contacts-m$messages-b$big-s$seed"
if [ ! -f "$split_store/account" ]; then
  echo "Generating the split-layout store into $split_store..." >&2
  rm -rf "$split_store.partial" "$split_store"
  mkdir -p "$cache"
  account_dir="$(nice -n 19 "$python" "$root/bench/generate_store.py" "$split_store.partial" "${sizes[@]}" --layout split)"
  mv "$split_store.partial" "$split_store"
  basename "$account_dir" > "$split_store/account"
fi

# A smaller store whose large conversation has a picture file for each of
# its picture messages, for the web page's row (the pictures are copied).
media_store="$cache/media-c300-m260000-b$big-p20000-s$seed"
if [ ! -f "$media_store/account" ]; then
  echo "Generating the store with pictures into $media_store..." >&2
  rm -rf "$media_store.partial" "$media_store"
  mkdir -p "$cache"
  account_dir="$(nice -n 19 "$python" "$root/bench/generate_store.py" "$media_store.partial" --contacts 300 \
    --messages $((big + 60000)) --big "$big" --pictures 20000 --seed "$seed")"
  mv "$media_store.partial" "$media_store"
  basename "$account_dir" > "$media_store/account"
fi

# The table's last timed row, the export of every conversation by
# talvoro-export, is timed by cli_export_vs_sqlite3.sh on the same store.
exec "$build/bench/talvoro-bench" "$store/$(cat "$store/account")" \
  --cli-export "$build/src/talvoro-export" --cli-script "$root/bench/cli_export_vs_sqlite3.sh" \
  --split "$split_store/$(cat "$split_store/account")" --media "$media_store/$(cat "$media_store/account")" \
  ${runner_args[@]+"${runner_args[@]}"}
