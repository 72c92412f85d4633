#!/usr/bin/env bash
# Writes the dynamic list the app library is linked with: the global data symbols its objects
# define, except vtables and type information (_ZT...). With a dynamic list the linker binds every
# symbol that is not listed to the library's own definition, so the library's functions, vtables
# and type information need no symbol lookup when it is loaded; the listed data (inline variables,
# template statics) stay one object shared with the test programs that link the library.
# Usage: app-dynamic-list.sh NM OUTPUT OBJECT...
set -euo pipefail
nm_tool=$1
output=$2
shift 2
objects=()
for file in "$@"; do
  case $file in *.o) objects+=("$file") ;; esac # the precompiled header is among the target's objects
done
{
  echo "{"
  "$nm_tool" --defined-only -g "${objects[@]}" |
    awk 'NF == 3 && $2 ~ /^[BDGRSVu]$/ && $3 !~ /^_ZT/ {print "  \"" $3 "\";"}' | sort -u
  echo "};"
} >"$output.tmp"
mv "$output.tmp" "$output"
