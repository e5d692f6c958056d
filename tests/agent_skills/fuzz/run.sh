#!/usr/bin/env bash
# Builds the calculator fuzzer with clang (libFuzzer, ASan, UBSan) and runs
# it for a bounded time from the seed corpus: ./run.sh [seconds] [build dir].
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-20}"
out="${2:-$root/build/default/fuzz}"
mkdir -p "$out/corpus"
clang="$(command -v clang++-14 || command -v clang++)"
"$clang" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/app" $(pkg-config --cflags Qt6Core) \
  "$here/calc_fuzz.cpp" "$root/app/core/local_ai/use_cases/agent_skills/expression_parser.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/calc_fuzz"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
"$out/calc_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=5 "$out/corpus"
