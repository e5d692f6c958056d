#!/usr/bin/env bash
# Every catch clause under app/, `catch (...)` or typed, does something with
# what it caught: handles it (passes it on, returns a value that says it
# failed, shows it to the user, tries again), or reports it with a site tag
# (AppErrors::reportCaught and its kin, a log line with its "[site]"). A
# body that does neither passes only with a comment saying why dropping is
# right in that place: a sentence, not a label such as "ignore" or "best
# effort". This fails with each clause that does none.
#   caught_failures.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: caught_failures.sh SOURCE_DIR}
cd "$src"

found=$(find app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 awk '
FNR == 1 { open = 0; waiting = 0 }
{
  line = $0
  if (open) {
    body = body "\n" line
    depth += gsub(/\{/, "{", line) - gsub(/\}/, "}", line)
    if (depth <= 0) { check(); open = 0 }
    next
  }
  if (waiting) {
    rest = line
  } else if (line ~ /(^|[^A-Za-z_0-9])catch[ \t]*\(/) {
    rest = line; sub(/.*(^|[^A-Za-z_0-9])catch[ \t]*\(/, "", rest)
    # The caught type ends at the first ")"; the body opens at the next "{".
    if (index(rest, ")") == 0) next
    rest = substr(rest, index(rest, ")") + 1)
    start = FNR
  } else {
    next
  }
  if (index(rest, "{") == 0) { waiting = 1; next }
  waiting = 0
  rest = substr(rest, index(rest, "{"))
  body = rest
  depth = gsub(/\{/, "{", rest) - gsub(/\}/, "}", rest)
  if (depth <= 0) check(); else open = 1
}
function words(text,   n, parts) {
  n = split(text, parts, /[^A-Za-z0-9_'\''-]+/)
  return n
}
function check(   b, c, n, comment) {
  # Reported with a site tag.
  if (body ~ /reportCaught\(|AppErrors::(report|message)\(|GuardedZone::report\(/) return
  if (body ~ /q(Warning|Critical|Info|Debug|CWarning|CDebug|CInfo|CCritical)[^;]*"\[[A-Za-z]/) return
  # Passed on.
  if (body ~ /(^|[^A-Za-z_])throw[ ;(]|rethrow_exception|std::current_exception\(\)/) return
  # A value that says it failed, given back.
  if (body ~ /(^|[^A-Za-z_])(co_)?return[ \t]+[^; \t]/) return
  # Shown to the user, kept as the failure, or tried again.
  if (body ~ /[Ss]how[A-Za-z]*\(|[Tt]oast|[Nn]otice|(emit|Q_EMIT)[ \t]+[A-Za-z_]*([Ff]ail|[Ee]rror|[Ll]ost|[Rr]efused)/) return
  if (body ~ /[A-Za-z_.>-]*([Ee]rror|[Ff]ail|[Ff]ailed|[Ff]ailure|[Oo]k|[Ss]uccess)[A-Za-z_]*[ \t]*(=[^=]|\.set|->set)/) return
  if (body ~ /set[A-Za-z]*(Error|Fail|Failure)\(|[Rr]etry|[Tt]ryAgain/) return
  # Else a reason for dropping it: a comment of a sentence that is not a label.
  b = body
  comment = ""
  while (match(b, /\/\/[^\n]*/)) {
    c = substr(b, RSTART + 2, RLENGTH - 2)
    comment = comment " " c
    b = substr(b, RSTART + RLENGTH)
  }
  b = body
  while (match(b, /\/\*([^*]|\*+[^*\/])*\*+\//)) {
    comment = comment " " substr(b, RSTART + 2, RLENGTH - 4)
    b = substr(b, RSTART + RLENGTH)
  }
  gsub(/^[ \t]+|[ \t.]+$/, "", comment)
  n = words(comment)
  if (n >= 4 && tolower(comment) !~ /^(ignore[ds]?|swallow(ed)?|best[ -]effort|nothing to do|no-?op|intentionally (empty|ignored)|do nothing|fall ?through)[ .!]*$/) return
  print FILENAME ":" start ": catch drops what it caught: handle it, report it with a site tag, or say why dropping is right"
}')

if [ -n "$found" ]; then
  echo "$found"
  exit 1
fi
