#!/usr/bin/env bash
# Runs Norvale inside a virtual X server (started by xvfb-run) with a small tray panel, so the tray
# icon and its menu work there as on a desktop. Usage: run-in-xvfb.sh <path to the Norvale program>
set -uo pipefail
program=$1
tray_pid=
if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
    --transparent false --tint 0xdddddd >/dev/null 2>&1 &
  tray_pid=$!
  sleep 0.5 # the panel owns the tray selection before the program asks for it
fi
"$program"
status=$?
if [ -n "$tray_pid" ]; then
  kill "$tray_pid" 2>/dev/null
fi
exit $status
