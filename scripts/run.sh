#!/usr/bin/env bash
# Starts the bundle's program as `make run` does: on the display there is, or, with none, inside
# a virtual X server (xvfb-run) with a small tray panel. Usage: run.sh <path to the Norvale program>
set -uo pipefail
program=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Norvale under xvfb-run (a virtual X server) with a tray panel."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$(dirname "$0")/run-in-xvfb.sh" "$program"
fi
exec "$program"
