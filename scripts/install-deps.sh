#!/usr/bin/env bash
# Installs what Talvoro needs to build, run and test, from Debian's packages.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  qt6-translations-l10n qt6-l10n-tools
  libsqlite3-dev sqlite3
  libssl-dev libplist-dev
  fonts-noto-cjk xvfb xauth
  zlib1g-dev
  python3 python3-xlrd python3-openpyxl
  clang libclang-rt-14-dev
  help2man appstream desktop-file-utils dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
