#!/usr/bin/env bash
# Times `talvoro-export --all --format html` against the sqlite3 shell writing
# the same conversations with -html: the conversation query of the viewer, one
# output file per conversation table, in one sqlite3 process.
#
#   bench/cli_export_vs_sqlite3.sh [BUILD_DIR] [WORK_DIR] [OUT_DIR]
#
# WORK_DIR (default /tmp/talvoro-bench) receives the generated export folder
# (5,000 contacts, 1,000,000 messages; made once and reused); OUT_DIR (default
# WORK_DIR) both outputs. An OUT_DIR on tmpfs (/dev/shm) leaves out the disk:
# talvoro-export syncs every file it writes before renaming it into place,
# the sqlite3 shell syncs nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${2:-/tmp/talvoro-bench}"
out="${3:-$work}"
cli="$build/src/talvoro-export"
export TZ="${TZ:-UTC}"

mkdir -p "$work"
folder="$work/store"
if ! ls "$folder"/*/DB/MM.sqlite >/dev/null 2>&1; then
  echo "generating the store (about a minute) ..." >&2
  python3 "$root/bench/generate_store.py" "$folder" --contacts 5000 --messages 1000000 --big 200000 >/dev/null
fi
db="$(ls "$folder"/*/DB/MM.sqlite | head -n 1)"

# The viewer's conversation query text, taken from the source so that both
# sides run the same statement.
prefix="$(python3 - "$root/src/core/messagestore.cpp" <<'EOF'
import re, sys
src = open(sys.argv[1], encoding="utf-8").read()
body = src[src.index("QString ConversationPrefix()"):]
body = body[:body.index(";")]
print("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', body)))
EOF
)"

script="$work/sqlite3-html.sql"
rm -rf "$out/sqlite3-out" "$out/cli-out"
mkdir -p "$out/sqlite3-out"
sqlite3 -readonly "$db" "select substr(name, 6) from sqlite_master where type='table' and name like 'Chat\_%' escape '\\'" |
  while read -r hash; do
    printf '.output %s/sqlite3-out/%s.html\n%s%s;\n' "$out" "$hash" "$prefix" "$hash"
  done >"$script"
tables="$(grep -c '^\.output' "$script")"

# Warm the page cache once so that neither side pays the first read.
cat "$db" >/dev/null

# Wall-clock, user and system seconds of each.
/usr/bin/time -f "%e %U %S" -o "$work/time-sqlite3.txt" sqlite3 -readonly -html "$db" <"$script"
/usr/bin/time -f "%e %U %S" -o "$work/time-cli.txt" \
  "$cli" "$folder" --all --format html --out "$out/cli-out" >/dev/null 2>"$work/cli-progress.txt"

read -r sq_wall sq_user sq_sys <"$work/time-sqlite3.txt"
read -r cl_wall cl_user cl_sys <"$work/time-cli.txt"
printf 'contacts: %s, conversation tables: %s, output to %s\n' \
  "$(sqlite3 -readonly "$db" "select count(*) from Friend")" "$tables" "$out"
printf '%-36s %8s %8s %8s %8s\n' "" "wall s" "user s" "sys s" "MB"
printf '%-36s %8.2f %8.2f %8.2f %8s\n' "sqlite3 -html" "$sq_wall" "$sq_user" "$sq_sys" \
  "$(du -sm "$out/sqlite3-out" | cut -f1)"
printf '%-36s %8.2f %8.2f %8.2f %8s\n' "talvoro-export --all --format html" "$cl_wall" "$cl_user" "$cl_sys" \
  "$(du -sm "$out/cli-out" | cut -f1)"
printf 'ratio wall %.2f, cpu %.2f\n' "$(echo "$cl_wall / $sq_wall" | bc -l)" \
  "$(echo "($cl_user + $cl_sys) / ($sq_user + $sq_sys)" | bc -l)"
