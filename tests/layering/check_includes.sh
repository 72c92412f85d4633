#!/usr/bin/env bash
# Checks that no source file includes a header of a higher rank than its own folder's, by the table
# in include_ranks.txt beside this script, and that no feature folder (capture, review, library,
# settings) includes another one: what two features need belongs in shared/ or lower. Prints every
# offending include as file:line and exits 1.
#   check_includes.sh [ROOT]    ROOT defaults to the checkout this script lives in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
ranks="$here/include_ranks.txt"
cd "$root"

# The top folders whose files and includes are checked; tests, scripts and build output are not.
tops=(platform core kit shared shell app capture review library settings runner qs_core tools)
# The feature folders, side by side on one floor.
features=(capture review library settings)
files=()
for top in "${tops[@]}"; do
  [ -d "$top" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$top" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0)
done
[ ${#files[@]} -gt 0 ] || { echo "include check: no source files under $root" >&2; exit 1; }

awk -v tops="${tops[*]}" -v features="${features[*]}" '
  BEGIN {
    n = split(tops, t, " "); for (i = 1; i <= n; i++) isTop[t[i]] = 1
    n = split(features, t, " "); for (i = 1; i <= n; i++) isFeature[t[i]] = 1
  }
  # The rank table: folder, rank, optional comment.
  FNR == NR {
    sub(/#.*/, ""); if (NF >= 2) { rank[$1] = $2 + 0; known[$1] = 1 }
    next
  }
  function folderOf(path,    p) {
    p = path
    while (index(p, "/") > 0) {
      sub(/\/[^\/]*$/, "", p)
      if (p in known) return p
    }
    return ""
  }
  FNR == 1 {
    file = FILENAME; own = folderOf(file)
    if (own == "") { printf "%s: its folder has no rank in include_ranks.txt\n", file; bad = 1 }
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    top = inc; sub(/\/.*$/, "", top)
    if (!(top in isTop) || index(inc, "/") == 0) next
    target = folderOf(inc)
    if (target == "") {
      printf "%s:%d: includes \"%s\", whose folder has no rank in include_ranks.txt\n", file, FNR, inc; bad = 1
    } else if (own != "" && rank[target] > rank[own]) {
      printf "%s:%d: includes \"%s\" (%s, rank %d) from %s (rank %d)\n", file, FNR, inc, target, rank[target], own, rank[own]
      bad = 1
    } else if (own != "" && target != own && (own in isFeature) && (target in isFeature)) {
      printf "%s:%d: includes \"%s\": feature %s includes feature %s\n", file, FNR, inc, own, target
      bad = 1
    }
  }
  END { exit bad ? 1 : 0 }
' "$ranks" "${files[@]}"
