#!/usr/bin/env bash
# Runs a source check on a probe: a file of the forms the check must find,
# each marked `// found` at the end of the line it is reported on, among
# forms it must let pass. Fails unless the check fails with exactly the
# marked lines.
#   run_probe.sh CHECK PROBE
set -euo pipefail
check=${1:?usage: run_probe.sh CHECK PROBE}
probe=${2:?usage: run_probe.sh CHECK PROBE}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/app"
cp "$probe" "$tree/app/probe.cpp"
# The lists a check reads its names from come along from the source tree.
root=$(cd "$(dirname "$check")/../.." && pwd)
for list in app/core/app_root/account_session_services.h; do
  mkdir -p "$tree/$(dirname "$list")"
  cp "$root/$list" "$tree/$list"
done

status=0
out=$(bash "$check" "$tree") || status=$?
echo "$out"
if [ "$status" -eq 0 ]; then
  echo "the check passed on its probe"
  exit 1
fi
want=$(grep -n '// found$' "$probe" | cut -d: -f1 | sort -n | tr '\n' ' ')
got=$(echo "$out" | sed -n 's|^app/probe\.cpp:\([0-9]*\):.*|\1|p' | sort -n | tr '\n' ' ')
if [ "$want" != "$got" ]; then
  echo "expected findings on lines: $want"
  echo "reported on lines:          $got"
  exit 1
fi
