#!/usr/bin/env bash
# Runs every benchmark of a Release tree over all its inputs (`make bench`): each prints its figures
# with the target it is read against beside them. Then the start-up benchmark. Ends non-zero when
# a benchmark failed to run or the start-up was over its limit, after running all of them.
#   bench.sh [release tree, default build/release]
set -uo pipefail
cd "$(dirname "$0")/.."
tree=$(cd "${1:-build/release}" && pwd)
failed=()
for bench in "$tree"/bench/*_bench; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  echo "== $name"
  if ! (cd "$tree" && env -u NORVALE_BENCH_SMOKE QT_QPA_PLATFORM=offscreen NORVALE_TEST_MODE=1 "$bench"); then
    failed+=("$name")
  fi
done
echo "== start-up (scripts/bench-startup.sh)"
if ! RELEASE_DIR="$tree" bash scripts/bench-startup.sh; then
  failed+=("start-up")
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed or over the limit: ${failed[*]}" >&2
  exit 1
fi
