#!/usr/bin/env bash
# Times the export of the one large conversation, with its pictures, as a web
# page (`talvoro-export --format web`) against the sqlite3 shell writing the
# same rows with -html plus `cp` of the same picture files; and as an Excel 2007
# workbook (`--format xlsx`) against the shell writing the rows with -csv.
#
#   bench/media_export_vs_sqlite3.sh [options] [BUILD_DIR] [WORK_DIR]
#
#   --folder DIR    the export folder to read (default: WORK_DIR/media-store,
#                   generated there once: 300 contacts, 260,000 messages, the
#                   large conversation of 200,000 with a file for each of its
#                   picture messages, 15,801 of them)
#   --contact NAME  the conversation (default wxid_bigconversation0)
#   --runs N        timed runs of each, interleaved; medians are reported (default 1)
#
# BUILD_DIR defaults to build, WORK_DIR to /tmp/talvoro-bench; both outputs go
# to WORK_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

folder=""
contact="wxid_bigconversation0"
runs=1
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --folder) folder="$2"; shift 2 ;;
    --contact) contact="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --*) echo "unknown option $1" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
build="${positional[0]:-$root/build}"
work="${positional[1]:-/tmp/talvoro-bench}"
cli="$build/src/talvoro-export"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "--runs must be a positive number" >&2
  exit 2
fi
export TZ="${TZ:-UTC}"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

mkdir -p "$work"
if [ -z "$folder" ]; then
  folder="$work/media-store"
  if ! ls "$folder"/*/DB/MM.sqlite >/dev/null 2>&1; then
    echo "generating the store ..." >&2
    rm -rf "$folder"
    "$python" "$root/bench/generate_store.py" "$folder" --contacts 300 --messages 260000 --big 200000 \
      --pictures 20000 >/dev/null
  fi
fi
account="$(dirname "$(dirname "$(ls "$folder"/*/DB/MM.sqlite | head -n 1)")")"
db="$account/DB/MM.sqlite"
hash="$(printf '%s' "$contact" | md5sum | cut -d' ' -f1)"
pictures="$account/Img/$hash"

# The viewer's conversation statement, asked of the benchmark runner built
# beside talvoro-export, so that both sides run the same one.
bench="$build/bench/talvoro-bench"
if ! [ -x "$bench" ]; then
  echo "$bench not found: configure $build with -DTALVORO_BUILD_BENCH=ON and build talvoro-bench" >&2
  exit 3
fi
query="$(QT_QPA_PLATFORM=offscreen "$bench" --print-conversation-sql --by-time "$hash")"
rows="$(sqlite3 -readonly "$db" "select count(*) from Chat_$hash")"
files="$(find "$pictures" -name '*.pic' 2>/dev/null | wc -l)"

# Warm the page cache once so that neither side pays the first read.
cat "$db" >/dev/null
[ -d "$pictures" ] && find "$pictures" -type f -exec cat {} + >/dev/null

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One line per run: web ms, sqlite3+cp ms, xlsx ms, sqlite3 -csv ms.
: >"$work/media-runs.txt"
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/media-out"
  mkdir -p "$work/media-out/sqlite3_files" "$work/media-out/web" "$work/media-out/xlsx"
  start="$(now_ms)"
  sqlite3 -readonly -html "$db" "$query" >"$work/media-out/sqlite3.html"
  # find hands cp as many names as fit: a glob of 16,000 long paths passes
  # the limit on one command's arguments.
  [ -d "$pictures" ] && find "$pictures" -maxdepth 1 -name '*.pic' -exec cp -t "$work/media-out/sqlite3_files/" {} +
  sq_web=$(( $(now_ms) - start ))
  start="$(now_ms)"
  "$cli" "$folder" --contact "$contact" --format web --out "$work/media-out/web" -q >/dev/null
  web=$(( $(now_ms) - start ))
  start="$(now_ms)"
  sqlite3 -readonly -csv "$db" "$query" >"$work/media-out/sqlite3.csv"
  sq_csv=$(( $(now_ms) - start ))
  start="$(now_ms)"
  "$cli" "$folder" --contact "$contact" --format xlsx --out "$work/media-out/xlsx" -q >/dev/null
  xlsx=$(( $(now_ms) - start ))
  echo "$web $sq_web $xlsx $sq_csv" >>"$work/media-runs.txt"
  printf '  run %d: web %d ms, sqlite3 -html + cp %d ms; xlsx %d ms, sqlite3 -csv %d ms\n' \
    "$i" "$web" "$sq_web" "$xlsx" "$sq_csv"
done

copied="$(find "$work/media-out/web" -type f ! -name '*.html' | wc -l)"
printf '%s: %s messages, %s picture files (%s copied by the web export); medians of %d runs\n' \
  "$contact" "$rows" "$files" "$copied" "$runs"
printf '%-46s %8s %8s %6s\n' "" "talvoro" "sqlite3" "ratio"
for k in 1 3; do
  t="$(cut -d' ' -f$k "$work/media-runs.txt" | median)"
  s="$(cut -d' ' -f$((k + 1)) "$work/media-runs.txt" | median)"
  label="web page with pictures (vs -html + cp)"
  [ "$k" = 3 ] && label="xlsx workbook (vs -csv)"
  awk -v l="$label" -v t="$t" -v s="$s" 'BEGIN { printf "%-46s %7.2fs %7.2fs %6.2f\n", l, t / 1000, s / 1000, t / s }'
done
