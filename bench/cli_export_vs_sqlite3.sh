#!/usr/bin/env bash
# Times `talvoro-export --all --format html` against the sqlite3 shell writing
# the same conversations with -html: the conversation query of the viewer, one
# output file per conversation table, in one sqlite3 process.
#
#   bench/cli_export_vs_sqlite3.sh [options] [BUILD_DIR] [WORK_DIR] [OUT_DIR]
#
#   --folder DIR    the export folder to read (default: WORK_DIR/store, generated
#                   there once with 5,000 contacts and 1,000,000 messages)
#   --cli PATH      the talvoro-export to time (default BUILD_DIR/src/talvoro-export)
#   --sqlite3 PATH  the shell to time it against (default sqlite3)
#   --runs N        timed runs of each, interleaved; medians are reported (default 1)
#   --bench PATH    the talvoro-bench that gives the viewer's conversation
#                   statements (default BUILD_DIR/bench/talvoro-bench)
#   --result        per-run lines on standard error, and on standard output only
#                   "result <talvoro-export ms> <sqlite3 ms> <tables> <talvoro MB> <sqlite3 MB>"
#                   (medians; for bench/runner.cpp, which puts the row into its table)
#
# BUILD_DIR defaults to build, WORK_DIR to /tmp/talvoro-bench; OUT_DIR (default
# WORK_DIR) receives both outputs. An OUT_DIR on tmpfs (/dev/shm) leaves out the
# disk: talvoro-export syncs every file it writes before renaming it into
# place, the sqlite3 shell syncs nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

folder=""
cli=""
sqlite3="sqlite3"
runs=1
bench=""
result=0
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --folder) folder="$2"; shift 2 ;;
    --cli) cli="$2"; shift 2 ;;
    --sqlite3) sqlite3="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --bench) bench="$2"; shift 2 ;;
    --result) result=1; shift ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --*) echo "unknown option $1" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
build="${positional[0]:-$root/build}"
work="${positional[1]:-/tmp/talvoro-bench}"
out="${positional[2]:-$work}"
cli="${cli:-$build/src/talvoro-export}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "--runs must be a positive number" >&2
  exit 2
fi
export TZ="${TZ:-UTC}"
# Debian's interpreter: the one on PATH may be a copy without the sqlite3 module.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Human-readable lines: standard output, or standard error beside --result.
say() {
  if [ "$result" = 1 ]; then printf "$@" >&2; else printf "$@"; fi
}

mkdir -p "$work"
if [ -z "$folder" ]; then
  folder="$work/store"
  if ! ls "$folder"/*/DB/MM.sqlite >/dev/null 2>&1; then
    echo "generating the store (about a minute) ..." >&2
    "$python" "$root/bench/generate_store.py" "$folder" --contacts 5000 --messages 1000000 --big 200000 >/dev/null
  fi
fi
# The account talvoro-export picks without --account: the first with a store.
db="$(ls "$folder"/*/DB/MM.sqlite 2>/dev/null | head -n 1 || true)"
if [ -z "$db" ]; then
  echo "no account with a store in $folder" >&2
  exit 3
fi

# The viewer's conversation statements, so that both sides run the same ones:
# asked of the benchmark runner (the one that runs this script, or the one
# built beside talvoro-export), since they are put together in code and cannot
# be read off the source.
bench="${bench:-$build/bench/talvoro-bench}"
if ! [ -x "$bench" ]; then
  echo "$bench not found: configure $build with -DTALVORO_BUILD_BENCH=ON and build talvoro-bench, or pass --bench" >&2
  exit 3
fi

script="$work/sqlite3-html.sql"
"$sqlite3" -readonly "$db" "select substr(name, 6) from sqlite_master where type='table' and name like 'Chat\_%' escape '\\'" \
  >"$work/hashes.txt"
# Every table's statement from one run of the runner, one a line in the
# hashes' order; a table whose name is not of the app's form stops here.
xargs -a "$work/hashes.txt" -r -d '\n' env QT_QPA_PLATFORM=offscreen "$bench" --print-conversation-sql \
  >"$work/statements.txt"
while read -r hash && read -r statement <&3; do
  printf '.output %s/sqlite3-out/%s.html\n%s;\n' "$out" "$hash" "$statement"
done <"$work/hashes.txt" 3<"$work/statements.txt" >"$script"
tables="$(grep -c '^\.output' "$script")"

# Warm the page cache once so that neither side pays the first read.
cat "$db" >/dev/null

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each run of the shell is followed by one of talvoro-export, so that the load
# other programs put on the machine falls on both sides alike. Wall-clock
# milliseconds, and user and system seconds of each.
: >"$work/runs.txt"
for ((i = 1; i <= runs; i++)); do
  rm -rf "$out/sqlite3-out" "$out/cli-out"
  mkdir -p "$out/sqlite3-out"
  start="$(now_ms)"
  /usr/bin/time -f "%U %S" -o "$work/time-sqlite3.txt" "$sqlite3" -readonly -html "$db" <"$script"
  sq_ms=$(( $(now_ms) - start ))
  start="$(now_ms)"
  /usr/bin/time -f "%U %S" -o "$work/time-cli.txt" \
    "$cli" "$folder" --all --format html --out "$out/cli-out" >/dev/null 2>"$work/cli-progress.txt"
  cl_ms=$(( $(now_ms) - start ))
  read -r sq_user sq_sys <"$work/time-sqlite3.txt"
  read -r cl_user cl_sys <"$work/time-cli.txt"
  echo "$cl_ms $sq_ms $cl_user $cl_sys $sq_user $sq_sys" >>"$work/runs.txt"
  say '  export all, run %d: talvoro-export %d ms, sqlite3 %d ms\n' "$i" "$cl_ms" "$sq_ms"
done

cl_med="$(cut -d' ' -f1 "$work/runs.txt" | median)"
sq_med="$(cut -d' ' -f2 "$work/runs.txt" | median)"
sq_mb="$(du -sm "$out/sqlite3-out" | cut -f1)"
cl_mb="$(du -sm "$out/cli-out" | cut -f1)"
if [ "$result" = 1 ]; then
  echo "result $cl_med $sq_med $tables $cl_mb $sq_mb"
  exit 0
fi

cl_cpu="$(awk '{ print $3 + $4 }' "$work/runs.txt" | median)"
sq_cpu="$(awk '{ print $5 + $6 }' "$work/runs.txt" | median)"
printf 'contacts: %s, conversation tables: %s, output to %s; medians of %d runs\n' \
  "$("$sqlite3" -readonly "$db" "select count(*) from Friend")" "$tables" "$out" "$runs"
printf '%-36s %8s %8s %8s\n' "" "wall s" "cpu s" "MB"
printf '%-36s %8.2f %8.2f %8s\n' "sqlite3 -html" "$(awk -v m="$sq_med" 'BEGIN { print m / 1000 }')" \
  "$sq_cpu" "$sq_mb"
printf '%-36s %8.2f %8.2f %8s\n' "talvoro-export --all --format html" \
  "$(awk -v m="$cl_med" 'BEGIN { print m / 1000 }')" "$cl_cpu" "$cl_mb"
awk -v a="$cl_med" -v b="$sq_med" -v c="$cl_cpu" -v d="$sq_cpu" \
  'BEGIN { printf "ratio wall %.2f, cpu %.2f\n", a / b, (d > 0 ? c / d : 0) }'
