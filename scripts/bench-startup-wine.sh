#!/usr/bin/env bash
# Start-up under wine, timed to what the user sees: the Windows bundle's Norvale.exe against a bare
# Qt Widgets window drawing Chinese text (tests/windows_bundle/bare_window.cpp), built against the
# same Windows Qt and started from the bundle's data folder, alternating, in scripts/wine_test.sh's
# prefix with the wine server kept running, as it runs on a desktop. Each start is watched from the
# X side (tests/windows_bundle/x_first_drawn.c): the time from the start until the program's window
# is on the screen (mapped), until it is first drawn (more than one colour in its middle), and until
# it has settled (no change for 300 ms); how long it showed black after the map (from the map to the
# last reading of it all black). Every Norvale start is a first start (no data of an earlier run).
# Prints the medians per DPI and the ratio Norvale / bare of the first drawing; fails when that
# ratio is above LIMIT at any DPI. Beside scripts/bench-startup.sh, which times the Linux program.
#
# Not part of `make test`: timings on a busy machine mislead. Run it on quiet cores, e.g.
#   taskset -c 0,1 scripts/bench-startup-wine.sh
# Environment: PAIRS (starts of each program per DPI, at least 5, default 9), DPIS ("96 144"),
# WINDOWS_DIR (default build/windows, made by make build-windows), LIMIT (1.2).
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  # Inside wine_test.sh: its prefix, DPI and X screen.
  work="$2"
  pairs="$3"
  bundle="$work/Norvale"
  watch="$work/x_first_drawn"
  wineserver -p
  wine cmd /c exit 0 >/dev/null 2>&1
  appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")"
  run() {
    local name="$1" exe="$2"
    rm -rf "$appdata/Norvale"
    env -u NORVALE_TEST_MODE -u QT_QPA_PLATFORM "$watch" --name "$name" --timeout 120 -- wine "$exe"
  }
  # The first starts of each pay for a cold file cache and wine's first start in this server.
  run Bare "$bundle/data/bare.exe" >/dev/null
  run Norvale "$bundle/Norvale.exe" >/dev/null
  for i in $(seq "$pairs"); do
    echo "bare $(run Bare "$bundle/data/bare.exe")"
    echo "norvale $(run Norvale "$bundle/Norvale.exe")"
  done
  wineserver -k || true
  exit 0
fi

cd "$(dirname "$0")/.."
PAIRS=${PAIRS:-9}
DPIS=${DPIS:-96 144}
WINDOWS_DIR=${WINDOWS_DIR:-build/windows}
LIMIT=${LIMIT:-1.2}
if [ "$PAIRS" -lt 5 ]; then
  echo "bench-startup-wine: PAIRS must be at least 5" >&2
  exit 2
fi
zip_path=$(ls "$WINDOWS_DIR"/Norvale-*-win64.zip 2>/dev/null | head -1 || true)
if [ -z "$zip_path" ]; then
  echo "bench-startup-wine: no bundle zip in $WINDOWS_DIR; build it with: make build-windows" >&2
  exit 2
fi
deps="$(bash scripts/windows-deps.sh | tail -n 1)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip_path" -d "$work"
cc -O2 -o "$work/x_first_drawn" tests/windows_bundle/x_first_drawn.c -lxcb
# Beside Qt's DLLs and its platforms folder, as a program of that Qt finds them.
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -w -DUNICODE -D_UNICODE -I"$deps/include" \
  -I"$deps/include/QtCore" -I"$deps/include/QtGui" -I"$deps/include/QtWidgets" \
  tests/windows_bundle/bare_window.cpp -L"$deps/lib" -lQt6Widgets -lQt6Gui -lQt6Core -mwindows \
  -o "$work/Norvale/data/bare.exe"

median() { sort -n | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p"; }

status=0
cores=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' || echo "?")
echo "pairs per DPI: $PAIRS, cores: $cores"
for dpi in $DPIS; do
  NORVALE_WINE_DPI=$dpi NORVALE_WINE_SCREEN=1920x1080x24 \
    bash scripts/wine_test.sh bash "$PWD/scripts/bench-startup-wine.sh" --inner "$work" "$PAIRS" \
    >"$work/runs-$dpi.txt"
  if [ -n "${VERBOSE:-}" ]; then cat "$work/runs-$dpi.txt" >&2; fi
  for program in bare norvale; do
    grep "^$program " "$work/runs-$dpi.txt" | sed 's/^[a-z]* / /' >"$work/$program-$dpi.txt"
  done
  if grep -q "drawn=-1" "$work/runs-$dpi.txt"; then
    echo "bench-startup-wine: a window was never drawn at $dpi DPI:" >&2
    cat "$work/runs-$dpi.txt" >&2
    exit 1
  fi
  for what in mapped drawn settled; do
    for program in bare norvale; do
      eval "${program}_$what=\$(field $what <\"\$work/\$program-\$dpi.txt\" | median)"
    done
  done
  # shellcheck disable=SC2154
  awk -v dpi="$dpi" -v limit="$LIMIT" -v bm="$bare_mapped" -v bd="$bare_drawn" -v bs="$bare_settled" \
    -v nm="$norvale_mapped" -v nd="$norvale_drawn" -v ns="$norvale_settled" \
    -v bdark="$(field dark <"$work/bare-$dpi.txt" | tr '\n' ' ')" \
    -v ndark="$(field dark <"$work/norvale-$dpi.txt" | tr '\n' ' ')" 'BEGIN {
      printf "%d DPI, medians (ms from the start):   mapped   drawn  settled\n", dpi
      printf "  bare Qt window                      %7.0f %7.0f %8.0f\n", bm, bd, bs
      printf "  Norvale (first start)               %7.0f %7.0f %8.0f\n", nm, nd, ns
      printf "  ratio Norvale / bare, first drawn:  %.2f (limit %.2f); settled: %.2f\n", nd / bd, limit, ns / bs
      printf "  ms shown black after the map, per start: bare %s\n", bdark
      printf "                                        Norvale %s\n", ndark
      exit nd / bd > limit ? 1 : 0
    }' || status=1
done
exit "$status"
