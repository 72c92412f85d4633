#!/usr/bin/env bash
# Runs end-to-end tests of the Linux test build against the Windows bundle under wine:
#   wine_e2e.sh ZIP PLUGIN_DIR TEST_PROGRAM [ARGS...]
# ZIP is the Windows build's bundle, unzipped here into a folder of its own; PLUGIN_DIR holds the
# Windows build of the end-to-end driver (generic/, with the Qt module it needs). The installer's
# sender, installer_send.exe, is named to the runs in NORVALE_E2E_INSTALLER_SEND: the one given
# there, else the one the Windows build lays beside PLUGIN_DIR. The test program
# starts the bundle's Norvale.exe under wine itself (tests/e2e/e2e_client.cpp), on wine_test.sh's
# prefix and virtual screen. A missing zip skips: the Windows build did not run.
set -euo pipefail
zip_path="$1"
plugins="$2"
shift 2
if [ ! -f "$zip_path" ]; then
  echo "[  SKIPPED ] no Windows bundle at $zip_path (make build-windows makes it)"
  exit 0
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
unzipped="$(mktemp -d "${TMPDIR:-/tmp}/norvale-windows-e2e.XXXXXX")"
trap 'rm -rf "$unzipped"' EXIT
unzip -q "$zip_path" -d "$unzipped"
export NORVALE_E2E_WINDOWS_BUNDLE="$unzipped/Norvale"
export NORVALE_E2E_WINDOWS_PLUGINS="$plugins"
export NORVALE_E2E_INSTALLER_SEND="${NORVALE_E2E_INSTALLER_SEND:-$(dirname "$plugins")/installer_send.exe}"
# The driver's Qt Network is not part of the bundle: the loader finds it beside the plugin.
export WINEPATH="Z:${plugins//\//\\}\\generic"
status=0
bash "$here/wine_test.sh" "$@" || status=$?
exit "$status"
