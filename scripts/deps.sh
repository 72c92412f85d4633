#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Norvale needs.
# Does nothing (quickly) when all of them are already present; fails loudly when apt fails.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git clang-format
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  qt6-translations-l10n
  libgl-dev libegl-dev libxkbcommon-dev
  qcoro-qt6-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libzip-dev libsqlite3-dev libsodium-dev libmd4c-dev libfontconfig-dev
  fonts-noto-cjk fonts-dejavu-core fonts-jetbrains-mono fonts-material-design-icons-iconfont
  libreoffice-writer-nogui python3-docx
  xvfb xauth trayer dbus-daemon x11-utils xdotool imagemagick locales libxcb1-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  libz-mingw-w64-dev dpkg-dev xz-utils autoconf automake libtool tcl fonts-wine zip unzip
)

# One dpkg-query for all of them: one per package took seconds on a busy machine, on every
# `make test`. A package dpkg does not know prints no line.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then
    installed["$name"]=1
  fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)

missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -q; then
  echo "deps: apt-get update failed" >&2
  exit 1
fi
if ! $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "deps: apt-get install failed for: ${missing[*]}" >&2
  exit 1
fi
