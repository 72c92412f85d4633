#!/usr/bin/env bash
# Start-up benchmark: the Release bundle's program against a bare Qt Widgets window of the same
# size showing one line of Chinese text in the program's font (tests/e2e/bare_window.cpp: what any
# program with a Chinese interface pays, the CJK face found, loaded and shaped, is in the floor),
# both whole processes timed from start to their first frame, alternating, under one X server.
# Two figures: a first start (empty APPDATA) to the window's first frame, and a returning user's
# start (the APPDATA of a user signed in once through the stand-in, copied afresh for each run) to
# the home page's first frame. Every process loads the e2e driver, which ends it right after that
# frame, so each pays its load. Also times a first start to the onboarding page's first frame.
# Prints the medians and the ratios; fails when either Norvale median is above 1.3x the bare
# window's.
# Not part of `make test`: timings on a busy machine mislead. Run it on quiet cores, e.g.
#   taskset -c 0,1 scripts/bench-startup.sh
# Environment: RUNS (at least 20, default 40: the bare window's own times fall into two clusters on
# a busy machine, and 20 runs let its median jump between them), RELEASE_DIR (default
# build/release), LIMIT (1.3).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-40}
RELEASE_DIR=${RELEASE_DIR:-build/release}
LIMIT=${LIMIT:-1.3}
if [ "$RUNS" -lt 20 ]; then
  echo "bench-startup: RUNS must be at least 20" >&2
  exit 2
fi
program=$RELEASE_DIR/bundle/Norvale
bare=$RELEASE_DIR/bench/norvale_bare_window
plugins=$(cd "$RELEASE_DIR/e2e/plugins" 2>/dev/null && pwd) || true
sign_in=$(pwd)/scripts/e2e-sign-in.py
for need in "$program" "$bare" "$plugins/generic/libnorvale_e2e_driver.so"; do
  if [ ! -e "$need" ]; then
    echo "bench-startup: $need is missing; build it with: make bench" >&2
    exit 2
  fi
done

work=$(mktemp -d)
xvfb_pid=
bus_pid=
cleanup() {
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 10 s for the server started as $2 to write its address into the file $1.
await_address() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return
    sleep 0.1
  done
  echo "bench-startup: $2 did not start" >&2
  exit 2
}

# One X server of our own for every run, kept as it is between runs (-noreset), as a desktop's
# server is. Without it, the server tears itself down whenever its last client leaves and starts
# again (compiling its keymap, loading its GL driver, allocating a fresh framebuffer) as the next
# run starts. Every run paid for that, and Norvale most: its second frame waits until the server
# has taken the first, which took up to 40 ms longer on a server fresh from its reset.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
await_address "$work/display" Xvfb
display=:$(tr -d '\n' <"$work/display")

# A session bus of our own, as a desktop has one: without it D-Bus forks a helper in every process
# (Qt's accessibility asks for the bus as the first window comes up) to look for one, a cost that
# grows with the process's size and that no desktop session pays.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>/dev/null &
bus_pid=$!
await_address "$work/bus" dbus-daemon
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

# Makes the folders of one run under $1; the APPDATA a copy of $2 when given, else empty.
make_home() {
  local home=$1 from=${2:-}
  mkdir -p "$home/instance" "$home/runtime"
  chmod 700 "$home/runtime" "$home/instance"
  if [ -n "$from" ]; then cp -a "$from" "$home/appdata"; else mkdir -p "$home/appdata"; fi
}

# A user signed in once: the APPDATA every returning start copies.
signed_in="$work/signed-in"
make_home "$signed_in"
env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH="$plugins" \
  APPDATA="$signed_in/appdata" QS_CORE_INSTANCE_DIR="$signed_in/instance" XDG_RUNTIME_DIR="$signed_in/runtime" \
  python3 "$sign_in" "$program" || {
    echo "bench-startup: signing in through the stand-in failed" >&2
    exit 1
  }

# Runs one start of $2 until the first frame of $3 ("window" or a widget key), its APPDATA a copy
# of $4 when given (else a first start); prints the ms.
run_once() {
  local n=$1 exe=$2 at=$3 from=${4:-} home="$work/run$1"
  make_home "$home" "$from"
  local t0 t1
  t0=$(date +%s%N)
  env -u NORVALE_TEST_MODE DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=norvale-e2e NORVALE_E2E_EXIT_AT_FRAME="$at" \
    APPDATA="$home/appdata" QS_CORE_INSTANCE_DIR="$home/instance" XDG_RUNTIME_DIR="$home/runtime" \
    "$exe" >"$home/console.txt" 2>&1 || {
      echo "bench-startup: $exe failed (see its output below)" >&2
      cat "$home/console.txt" >&2
      exit 1
    }
  t1=$(date +%s%N)
  rm -rf "$home"
  echo $(((t1 - t0) / 1000))
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/bare" ; : >"$work/norvale" ; : >"$work/onboarding" ; : >"$work/home"
# A warm-up round keeps the first timed runs from paying for a cold file cache.
run_once w1 "$bare" window >/dev/null
run_once w2 "$program" window >/dev/null
run_once w3 "$program" page-home "$signed_in/appdata" >/dev/null
for i in $(seq "$RUNS"); do
  run_once "b$i" "$bare" window >>"$work/bare"
  run_once "n$i" "$program" window >>"$work/norvale"
  run_once "o$i" "$program" page-onboarding >>"$work/onboarding"
  run_once "h$i" "$program" page-home "$signed_in/appdata" >>"$work/home"
done

bare_ms=$(median <"$work/bare")
norvale_ms=$(median <"$work/norvale")
onboarding_ms=$(median <"$work/onboarding")
home_ms=$(median <"$work/home")
cores=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' || echo "?")
awk -v b="$bare_ms" -v n="$norvale_ms" -v o="$onboarding_ms" -v h="$home_ms" -v runs="$RUNS" \
  -v cores="$cores" -v limit="$LIMIT" 'BEGIN {
    ratio = n / b
    home = h / b
    printf "runs each: %d, cores: %s\n", runs, cores
    printf "bare Qt window, first frame (median): %.1f ms\n", b / 1000
    printf "Norvale, first frame (median):        %.1f ms\n", n / 1000
    printf "ratio Norvale / bare:                 %.2f (limit %.2f)\n", ratio, limit
    printf "Norvale signed in, home page first frame (median): %.1f ms\n", h / 1000
    printf "ratio home page / bare:               %.2f (limit %.2f)\n", home, limit
    printf "Norvale, onboarding page first frame (median): %.1f ms\n", o / 1000
    exit (ratio > limit || home > limit) ? 1 : 0
  }'
