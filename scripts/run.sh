#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only the viewer: the tests are built by scripts/test.sh.
"$root/scripts/build.sh" "$root/build" talvoro
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$root/build/src/talvoro" "$@"
fi
exec "$root/build/src/talvoro" "$@"
