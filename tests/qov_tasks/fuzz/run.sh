#!/usr/bin/env bash
# Builds the rule document fuzzer with clang (libFuzzer, ASan, UBSan) and
# runs it for a bounded time from the seed corpus: ./run.sh [seconds] [build dir].
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-20}"
out="${2:-$root/build/default/fuzz_rules}"
mkdir -p "$out/corpus"
clang="$(command -v clang++-14 || command -v clang++)"
qt_flags="$(pkg-config --cflags Qt6Core Qt6Concurrent)"
qt_libs="$(pkg-config --libs Qt6Core Qt6Concurrent)"
# shellcheck disable=SC2086
"$clang" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/app" $qt_flags "$here/rule_import_fuzz.cpp" \
  "$root/app/features/qov_agent/domain/rule_document_importer.cpp" "$root/app/core/runtime/background_pool.cpp" $qt_libs -lz -o "$out/rule_import_fuzz"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
"$out/rule_import_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$out/corpus"
