#!/usr/bin/env bash
# Plants an include from one feature folder into another in a scratch tree and expects the include
# check to refuse it, naming file and line; the tree where both features use shared/ must pass.
set -euo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/capture/meeting" "$tmp/library/meetings" "$tmp/shared/live" "$tmp/core/log"
printf '#pragma once\n' > "$tmp/core/log/logger.h"
printf '#pragma once\n#include "core/log/logger.h"\n' > "$tmp/shared/live/meeting_controller.h"
printf '#include "shared/live/meeting_controller.h"\n' > "$tmp/library/meetings/meetings_page.cpp"
printf '#include "shared/live/meeting_controller.h"\n' > "$tmp/capture/meeting/meeting_page.cpp"
printf '#pragma once\n' > "$tmp/library/meetings/meetings_list.h"

if ! out=$(bash "$check" "$tmp" 2>&1); then
  echo "a tree with two features using shared/ was refused:"; echo "$out"; exit 1
fi

# One way only is refused as well: what a feature needs of another belongs in shared/.
printf '#include "library/meetings/meetings_list.h"\n' >> "$tmp/capture/meeting/meeting_page.cpp"
if out=$(bash "$check" "$tmp" 2>&1); then
  echo "the planted include of library from capture passed"; exit 1
fi
expected='capture/meeting/meeting_page.cpp:2: includes "library/meetings/meetings_list.h": feature capture includes feature library'
if [ "$out" != "$expected" ]; then
  printf 'unexpected report:\n%s\nwanted:\n%s\n' "$out" "$expected"; exit 1
fi
echo "refused as expected: $out"
