#!/usr/bin/env bash
# The English translation is complete: Qt's lupdate, run over the sources into
# a copy of translations/talvoro_en.ts, finds no text without its English,
# no text it cannot place, and nothing to change in the file.
set -euo pipefail
lupdate="$1"
root="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/translations/talvoro_en.ts" "$work/talvoro_en.ts"
"$lupdate" -locations none -no-obsolete "$root/src" -ts "$work/talvoro_en.ts" >"$work/log" 2>&1
cat "$work/log"
status=0
if grep -q 'type="unfinished"' "$work/talvoro_en.ts"; then
  echo "Texts without their English:"
  grep -B1 'type="unfinished"' "$work/talvoro_en.ts" | grep '<source>' || true
  status=1
fi
# A tr() lupdate cannot place (no context, a text that is not a literal) is
# a text that never reaches the translation.
if grep -qiE '(warning|error)' "$work/log"; then
  echo "lupdate could not read every text (see above)"
  status=1
fi
if ! diff -u "$root/translations/talvoro_en.ts" "$work/talvoro_en.ts"; then
  echo "translations/talvoro_en.ts is behind the sources: run lupdate -locations none -no-obsolete src -ts translations/talvoro_en.ts"
  status=1
fi
exit $status
