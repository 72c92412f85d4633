#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format, or with --check lists the files that
# differ and exits 1 when there are any.
#   scripts/format.sh [--check] [ROOT]
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (scripts/deps.sh)" >&2; exit 1; }

list() {
  local dirs=()
  for d in platform core kit shared shell app capture review library settings runner qs_core tools tests bench; do
    [ -d "$d" ] && dirs+=("$d")
  done
  find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0
}

if [ $check -eq 0 ]; then
  list | xargs -0 -r -n 16 -P "$(nproc)" clang-format -i
  exit 0
fi

# One clang-format over the whole list (xargs splits it only past the command-line limit): its dry
# run names each file that would change, with the first place in it.
status=0
report=$(list | xargs -0 -r clang-format --dry-run -Werror --ferror-limit=1 2>&1) || status=$?
differ=$(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ $status -ne 0 ] && [ -z "$differ" ]; then
  echo "format: clang-format failed:"; printf '%s\n' "$report"; exit 1
fi
if [ -n "$differ" ]; then
  echo "These files differ from .clang-format (run 'make format'):"
  echo "$differ"
  exit 1
fi
echo "format: every file matches .clang-format"
