#!/usr/bin/env bash
# Builds the libFuzzer harness of the Markdown renderer (tests/fuzz/markdown_fuzz.cpp) with clang
# and runs it. Not part of the build or of `make test`.
#   scripts/fuzz-markdown.sh [seconds]      run for that long (default 600), corpus in build/fuzz
#   scripts/fuzz-markdown.sh --build-only   only build build/fuzz/markdown_fuzz
# FUZZ_MAX_LEN sets the longest text tried (default 4096); longer ones find layout times that grow
# faster than the text, which the harness reports like a fault.
# Needs clang-14 and libclang-rt-14-dev (Debian: apt-get install clang-14 libclang-rt-14-dev).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="$ROOT/build/fuzz"
CXX=${FUZZ_CXX:-clang++-14}

if ! command -v "$CXX" >/dev/null; then
  echo "fuzz-markdown: $CXX not found; install clang-14 and libclang-rt-14-dev" >&2
  exit 2
fi
mkdir -p "$OUT/corpus"

# Qt is built with -fPIC / reduce-relocations, so the harness is position-independent too.
# shellcheck disable=SC2046
"$CXX" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$ROOT" -I"$ROOT/tests" $(pkg-config --cflags Qt6Core Qt6Gui md4c) \
  "$ROOT/tests/fuzz/markdown_fuzz.cpp" "$ROOT/kit/widgets/markdown_html.cpp" \
  $(pkg-config --libs Qt6Core Qt6Gui md4c) -o "$OUT/markdown_fuzz"

if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi

# A few texts to start from: nesting, tables, links, images and the unpaired spans seen before.
seed() { printf '%s' "$2" >"$OUT/corpus/seed-$1"; }
seed unpaired '开会[](*)*，结论 **重要**'
seed nested $'> - **一 *二* ~~三~~**\n>   1. [链接](https://example.com "t") `代码`'
seed table $'| 甲 | 乙 |\n|:--|--:|\n| ![图](x.png) | <b>1</b> |'
seed code $'```\ncode\n```\n\n- [ ] 待办\n- [x] 完成\n\n---\n# 标题'
seed cells $'| a | b | c |\n|---|---|---|\n| 1 | *2* | [3](https://example.com) |\n| 4 | 5 | 6 |'
seed spans '*a* **b** [链接](https://example.com/x) `c` ~~d~~ *a* **b** [链接](https://example.com/x)'

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$OUT/markdown_fuzz" -max_total_time="${1:-600}" \
  -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=20 -print_final_stats=1 -artifact_prefix="$OUT/" -dict="$ROOT/tests/fuzz/markdown.dict" "$OUT/corpus"
