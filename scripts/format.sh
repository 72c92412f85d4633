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
  for d in platform core kit shell capture review library settings runner qs_core tools tests bench; do
    [ -d "$d" ] && dirs+=("$d")
  done
  find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0
}

if [ $check -eq 0 ]; then
  list | xargs -0 -r -n 16 -P "$(nproc)" clang-format -i
  exit 0
fi

differ=$(list | xargs -0 -r -n 8 -P "$(nproc)" sh -c \
  'for f in "$@"; do clang-format "$f" | cmp -s - "$f" || echo "$f"; done' sh | sort)
if [ -n "$differ" ]; then
  echo "These files differ from .clang-format (run 'make format'):"
  echo "$differ"
  exit 1
fi
echo "format: every file matches .clang-format"
