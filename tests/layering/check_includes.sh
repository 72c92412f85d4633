#!/usr/bin/env bash
# Checks that no source file includes a header of a higher rank than its own folder's, by the table
# in include_ranks.txt beside this script, and that no two top folders of the same rank (the
# features) include each other both ways: what both need belongs in a folder below them. Prints every
# offending include as file:line and exits 1.
#   check_includes.sh [ROOT]    ROOT defaults to the checkout this script lives in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
ranks="$here/include_ranks.txt"
cd "$root"

# The top folders whose files and includes are checked; tests, scripts and build output are not.
tops=(platform core kit shared shell capture review library settings runner qs_core tools)
files=()
for top in "${tops[@]}"; do
  [ -d "$top" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$top" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0)
done
[ ${#files[@]} -gt 0 ] || { echo "include check: no source files under $root" >&2; exit 1; }

awk -v tops="${tops[*]}" '
  BEGIN { n = split(tops, t, " "); for (i = 1; i <= n; i++) isTop[t[i]] = 1 }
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
    } else if (own != "" && target != own && index(own, "/") == 0 && index(target, "/") == 0 &&
               rank[target] == rank[own] && !((own, target) in across)) {
      across[own, target] = sprintf("%s:%d includes \"%s\"", file, FNR, inc)
    }
  }
  END {
    # Top folders of one rank may use one another, but only one way round.
    for (pair in across) {
      split(pair, ends, SUBSEP)
      if (ends[1] < ends[2] && ((ends[2], ends[1]) in across)) {
        printf "%s and %s include each other: %s; %s\n", ends[1], ends[2], across[pair], across[ends[2], ends[1]]
        bad = 1
      }
    }
    exit bad ? 1 : 0
  }
' "$ranks" "${files[@]}"
