#!/usr/bin/env bash
# Installs the built programs into a temporary prefix and checks every file an
# installation holds, then builds the .deb, reads it back, unpacks it into a
# fresh root and runs talvoro-export from there. Nothing is installed into
# the system. Usage: check-install.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { [ -e "$1" ] || fail "missing: ${1#$work/}"; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "FAIL: no project version in $build/CMakeCache.txt" >&2; exit 1; }

# --- cmake --install into a prefix ---------------------------------------
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in talvoro talvoro-export; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed as a program"
done

desktop="$prefix/share/applications/talvoro.desktop"
need "$desktop"
if [ -e "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses talvoro.desktop"
  grep -qx 'Name=Talvoro' "$desktop" || fail "desktop entry: Name is not Talvoro"
  grep -qP '^Name\[zh_CN\]=.*\p{Han}' "$desktop" || fail "desktop entry: no Chinese Name[zh_CN]"
  grep -q '^Comment=.' "$desktop" || fail "desktop entry: no Comment"
  grep -qE '^Categories=(.*;)?Utility;' "$desktop" || fail "desktop entry: not in the category Utility"
  exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  [ -x "$prefix/bin/$exec_name" ] || fail "desktop entry: Exec=$exec_name is not an installed program"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  [ "$icon" = talvoro ] || fail "desktop entry: Icon=$icon, not talvoro"
fi

need "$prefix/share/icons/hicolor/scalable/apps/talvoro.svg"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/talvoro.svg" 2>/dev/null || fail "scalable icon is no SVG"
for size in 16 32 48 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/talvoro.png"
  need "$png"
  [ -e "$png" ] || continue
  # Width and height from the PNG header.
  got="$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")"
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done

metainfo="$prefix/share/metainfo/org.talvoro.talvoro.metainfo.xml"
need "$metainfo"
if [ -e "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate refuses the metainfo"; }
  grep -q "<launchable type=\"desktop-id\">talvoro.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch talvoro.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo does not name release $version"
fi

man="$prefix/share/man/man1/talvoro-export.1.gz"
need "$man"
if [ -e "$man" ]; then
  zcat "$man" >"$work/export.1"
  grep -q '^\.TH TALVORO-EXPORT "1"' "$work/export.1" || fail "man page has no .TH header"
  grep -q -- '--json' "$work/export.1" || fail "man page does not describe --json"
  grep -q "$version" "$work/export.1" || fail "man page does not name version $version"
  grep -q '^\.SH SYNOPSIS' "$work/export.1" || fail "man page has no SYNOPSIS"
fi
need "$prefix/share/man/man1/talvoro.1.gz"
zcat "$prefix/share/man/man1/talvoro.1.gz" 2>/dev/null | grep -q '^\.TH TALVORO "1"' || fail "talvoro.1 is no manual page"
need "$prefix/share/doc/talvoro/copyright"
need "$prefix/share/doc/talvoro/changelog.gz"

completion="$prefix/share/bash-completion/completions/talvoro-export"
need "$completion"
if [ -e "$completion" ]; then
  # Loaded into bash, it completes the options and the formats.
  got="$(bash -c 'source "$1"
    COMP_WORDS=(talvoro-export /tmp --form); COMP_CWORD=2; _talvoro_export; echo "${COMPREPLY[*]}"
    COMP_WORDS=(talvoro-export /tmp -f ""); COMP_CWORD=3; _talvoro_export; echo "${COMPREPLY[*]}"' _ "$completion")"
  [ "$got" = $'--format\nxls html web xlsx' ] || fail "bash completion answers: $got"
fi

out="$("$prefix/bin/talvoro-export" --version)"
[ "$out" = "talvoro-export $version" ] || fail "installed talvoro-export --version says: $out"

# Nothing outside the prefix's usual folders.
unexpected="$(cd "$prefix" && find . -type f | grep -vE '^\./(bin|share/(applications|icons|metainfo|man|bash-completion|doc/talvoro))/' || true)"
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# --- the .deb --------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb="$(ls "$work"/package/talvoro_*.deb 2>/dev/null | head -n1)"
if [ -z "$deb" ]; then
  fail "no talvoro_*.deb made"
else
  dpkg-deb -I "$deb" >"$work/info"
  grep -qx ' Package: talvoro' "$work/info" || fail ".deb: package name is not talvoro"
  grep -qx " Version: $version" "$work/info" || fail ".deb: version is not $version"
  depends="$(sed -n 's/^ Depends: //p' "$work/info")"
  for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libsqlite3-0 qt6-translations-l10n; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail ".deb: Depends lacks $lib: $depends"
  done
  # Every package named is a real one: this machine has each installed.
  for pkg in $(sed 's/([^)]*)//g; s/|/,/g; s/,/ /g' <<<"$depends"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
      || fail ".deb: Depends names $pkg, which is not installed here"
  done

  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$work/contents"
  for file in /usr/bin/talvoro /usr/bin/talvoro-export /usr/share/applications/talvoro.desktop \
              /usr/share/icons/hicolor/scalable/apps/talvoro.svg /usr/share/icons/hicolor/48x48/apps/talvoro.png \
              /usr/share/metainfo/org.talvoro.talvoro.metainfo.xml /usr/share/man/man1/talvoro-export.1.gz \
              /usr/share/bash-completion/completions/talvoro-export; do
    grep -qx "$file" "$work/contents" || fail ".deb does not hold $file"
  done

  # A fresh root holding only the package: its programs find their libraries
  # and talvoro-export runs from the installed path.
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  for program in talvoro talvoro-export; do
    if ldd "$root/usr/bin/$program" | grep -q 'not found'; then
      fail "$program from the .deb misses libraries: $(ldd "$root/usr/bin/$program" | grep 'not found')"
    fi
  done
  out="$("$root/usr/bin/talvoro-export" --version)"
  [ "$out" = "talvoro-export $version" ] || fail "talvoro-export from the .deb says: $out"

  if command -v lintian >/dev/null; then
    # Errors fail the check; warnings are shown.
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi
  else
    echo "lintian is not installed: the package's policy checks are skipped"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installation and package checked: $(wc -l <"$work/contents") entries in the .deb"
