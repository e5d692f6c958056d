#!/usr/bin/env bash
# Features stand on each other at most six deep: a chain of features each
# naming the next in its .cmake file (SHOWS or USES) holds six features at
# most. A longer chain means a widget or service of one feature is reached
# through several others; it goes down to core or behind a port instead.
# This fails with the longest chain when it is longer.
#   feature_chain.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: feature_chain.sh SOURCE_DIR}
cd "$src"
limit=6
find app/features -name '*.cmake' -print0 | sort -z | xargs -0 -r cat | tr '\n' ' ' |
  grep -oE 'halvix_feature\([^)]*\)' | sed -E 's/^halvix_feature\(//; s/\)$//' |
  python3 -c '
import sys
limit = int(sys.argv[1])
uses = {}
for line in sys.stdin:
    words = line.split()
    if words:
        uses[words[0]] = [w for w in words[1:] if w not in ("SHOWS", "USES")]
longest = {}
def chain(name):
    if name not in longest:
        best = [name]
        for other in uses.get(name, []):
            path = [name] + chain(other)
            if len(path) > len(best):
                best = path
        longest[name] = best
    return longest[name]
worst = max((chain(n) for n in sorted(uses)), key=len, default=[])
if len(worst) > limit:
    print("features stand %d deep (at most %d): %s" % (len(worst), limit, " -> ".join(worst)))
    sys.exit(1)
' "$limit"
