#!/usr/bin/env bash
# Builds the coloured OBJ fuzzer with clang (libFuzzer, ASan, UBSan) and runs
# it for a bounded time from the seed corpus: ./run.sh [seconds] [build dir].
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-20}"
out="${2:-$root/build/default/fuzz_obj}"
mkdir -p "$out/corpus"
clang="$(command -v clang++-14 || command -v clang++)"
"$clang" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/app" "$here/obj_mesh_fuzz.cpp" "$root/app/core/local_ai/use_cases/mesh/colored_obj_mesh.cpp" \
  -o "$out/obj_mesh_fuzz"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
"$out/obj_mesh_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=5 "$out/corpus"
