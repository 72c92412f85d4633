#!/usr/bin/env bash
# Plants a loop between two feature folders in a scratch tree and expects the include check to
# refuse it, naming both includes; the tree with the include one way only must pass.
set -euo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/capture/meeting" "$tmp/library/meetings" "$tmp/core/log"
printf '#pragma once\n' > "$tmp/core/log/logger.h"
printf '#pragma once\n#include "core/log/logger.h"\n' > "$tmp/capture/meeting/meeting_controller.h"
printf '#include "capture/meeting/meeting_controller.h"\n' > "$tmp/library/meetings/meetings_page.cpp"
printf '#pragma once\n' > "$tmp/library/meetings/meetings_list.h"

if ! out=$(bash "$check" "$tmp" 2>&1); then
  echo "a tree with one feature using another was refused:"; echo "$out"; exit 1
fi

printf '#include "core/log/logger.h"\n#include "library/meetings/meetings_list.h"\n' \
  > "$tmp/capture/meeting/meeting_page.cpp"
if out=$(bash "$check" "$tmp" 2>&1); then
  echo "the planted loop between capture and library passed"; exit 1
fi
expected='capture and library include each other: capture/meeting/meeting_page.cpp:2 includes "library/meetings/meetings_list.h"; library/meetings/meetings_page.cpp:1 includes "capture/meeting/meeting_controller.h"'
if [ "$out" != "$expected" ]; then
  printf 'unexpected report:\n%s\nwanted:\n%s\n' "$out" "$expected"; exit 1
fi
echo "refused as expected: $out"
