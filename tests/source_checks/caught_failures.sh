#!/usr/bin/env bash
# A catch (...) under app/ either reports what it caught through
# AppErrors::reportCaught, passes it on (rethrows it, hands it to the guarded
# zone, keeps it to rethrow where it is awaited), or opens with a comment
# saying why dropping it is right. This fails with each handler that does none.
#   caught_failures.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: caught_failures.sh SOURCE_DIR}
cd "$src"

found=$(find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 awk '
FNR == 1 { open = 0 }
{
  if (open) {
    body = body "\n" $0
    depth += gsub(/\{/, "{") - gsub(/\}/, "}")
    if (depth <= 0) { check(); open = 0 }
    next
  }
  if ($0 ~ /catch[ \t]*\([ \t]*\.\.\.[ \t]*\)/) {
    rest = $0; sub(/.*catch[ \t]*\([ \t]*\.\.\.[ \t]*\)[ \t]*/, "", rest)
    start = FNR; body = rest
    depth = gsub(/\{/, "{", rest) - gsub(/\}/, "}", rest)
    if (depth <= 0) check(); else open = 1
  }
}
function check(   b) {
  if (body ~ /reportCaught\(/) return
  if (body ~ /(^|[^A-Za-z_])throw[ ;(]|GuardedZone::report\(|rethrow_exception|= std::current_exception\(\)|\(std::current_exception\(\)\)/) return
  b = body; sub(/^[ \t]*\{[ \t]*/, "", b)
  if (b ~ /^[ \t\n]*\/\/[ \t]*[A-Za-z]/) return
  print FILENAME ":" start ": catch (...) drops what it caught: report it with AppErrors::reportCaught or say why in a comment at its start"
}')

if [ -n "$found" ]; then
  echo "$found"
  exit 1
fi
