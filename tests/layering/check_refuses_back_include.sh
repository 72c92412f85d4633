#!/usr/bin/env bash
# Plants a back-include in a scratch tree and expects the include check to refuse it, naming the
# file and line; a clean tree beside it must pass.
set -euo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/platform/async" "$tmp/core/log" "$tmp/app/root"
printf '#pragma once\n' > "$tmp/app/root/app_root.h"
printf '#include "platform/async/detach.h"\n' > "$tmp/core/log/logger.cpp"
printf '#pragma once\n#include <QString>\n' > "$tmp/platform/async/detach.h"

if ! out=$(bash "$check" "$tmp" 2>&1); then
  echo "a clean tree was refused:"; echo "$out"; exit 1
fi

printf '// planted\n#include "app/root/app_root.h"\n' >> "$tmp/platform/async/detach.h"
if out=$(bash "$check" "$tmp" 2>&1); then
  echo "the planted back-include passed"; exit 1
fi
expected='platform/async/detach.h:4: includes "app/root/app_root.h" (app, rank 9) from platform (rank 0)'
if [ "$out" != "$expected" ]; then
  printf 'unexpected report:\n%s\nwanted:\n%s\n' "$out" "$expected"; exit 1
fi
echo "refused as expected: $out"
