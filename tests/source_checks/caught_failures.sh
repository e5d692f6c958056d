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
FNR == 1 { depth = 0; top = 0; waiting = 0 }
{
  text[FNR] = $0
  line = $0
  pos = 1
  # Braces and catch clauses in the order they come: a body may close and
  # the next clause open on one line, and a clause may sit inside another.
  while (pos <= length(line)) {
    seg = substr(line, pos)
    if (waiting) {
      q = index(seg, "{")
      if (q == 0) break
      pos += q
      depth++
      top++; openLine[top] = FNR; openPos[top] = pos; openDepth[top] = depth; startOf[top] = start; nameOf[top] = named
      waiting = 0
      continue
    }
    c = match(seg, /(^|[^A-Za-z_0-9])catch[ \t]*\(/) ? RSTART : 0
    o = index(seg, "{"); x = index(seg, "}")
    first = 0
    if (o && (!first || o < first)) first = o
    if (x && (!first || x < first)) first = x
    if (c && (!first || c <= first)) {
      rest = substr(seg, RSTART + RLENGTH)
      # The caught type ends at the first ")"; the body opens at the next "{".
      if (index(rest, ")") == 0) break
      caught = substr(rest, 1, index(rest, ")") - 1)
      # The name the failure is caught as, when it has one.
      named = ""
      if (caught !~ /^[ \t]*\.\.\.[ \t]*$/ && caught ~ /[&* \t][A-Za-z_][A-Za-z_0-9]*[ \t]*$/) {
        named = caught; sub(/[ \t]+$/, "", named); sub(/.*[^A-Za-z_0-9]/, "", named)
      }
      start = FNR
      waiting = 1
      pos += RSTART + RLENGTH - 1 + index(rest, ")")
      continue
    }
    if (!first) break
    pos += first
    if (first == o) { depth++; continue }
    if (top > 0 && depth == openDepth[top]) {
      body = bodyText(openLine[top], openPos[top], FNR, pos - 1)
      named = nameOf[top]; start = startOf[top]
      check()
      top--
    }
    depth--
  }
}
# The text from (l1, p1) up to before (l2, p2).
function bodyText(l1, p1, l2, p2,   out, i) {
  if (l1 == l2) return substr(text[l1], p1, p2 - p1)
  out = substr(text[l1], p1)
  for (i = l1 + 1; i < l2; i++) out = out "\n" text[i]
  return out "\n" substr(text[l2], 1, p2 - 1)
}
function words(text,   n, parts) {
  n = split(text, parts, /[^A-Za-z0-9_'\''-]+/)
  return n
}
function check(   b, c, n, comment) {
  # Reported with a site tag.
  if (body ~ /reportCaught\(|AppErrors::(report|message)\(|GuardedZone::report\(/) return
  if (body ~ /q(Warning|Critical|Info|Debug|CWarning|CDebug|CInfo|CCritical)[^;]*"\[[A-Za-z]/) return
  # Looked at: what it says is used.
  if (named != "" && body ~ ("(^|[^A-Za-z_0-9.])" named "([^A-Za-z_0-9]|$)")) return
  # Kept as a flag that says it failed.
  if (body ~ /[A-Za-z_][A-Za-z_0-9.>-]*[ \t]*=[ \t]*false[ \t]*;/) return
  # Passed on.
  if (body ~ /(^|[^A-Za-z_])throw[ ;(]|rethrow_exception|std::current_exception\(\)/) return
  # A value that says it failed, given back.
  if (body ~ /(^|[^A-Za-z_])(co_)?return[ \t]+[^; \t]/) return
  # Shown to the user, kept as the failure, or tried again.
  if (body ~ /[Ss]how[A-Za-z]*\(|[Tt]oast|[Nn]otice|(emit|Q_EMIT)[ \t]+[A-Za-z_]*([Ff]ail|[Ee]rror|[Ll]ost|[Rr]efused)/) return
  if (body ~ /[A-Za-z_.>-]*([Ee]rror|[Ff]ail|[Ff]ailed|[Ff]ailure|[Oo]k|[Ss]uccess|[Ss]tatus|[Oo]utcome|[Rr]esult)[A-Za-z_]*[ \t]*(=[^=]|\.set|->set)/) return
  if (body ~ /set[A-Za-z]*(Error|Fail|Failure)\(|[Rr]etry|[Tt]ryAgain/) return
  # A text that says it failed, for the user.
  if (body ~ /tx::[A-Za-z0-9]*(Error|Fail|Failed|Failure)[A-Za-z0-9]*/) return
  if (body ~ /(^|[^A-Za-z_])[a-z]*[Ff]ail[A-Za-z]*\(|\+\+[A-Za-z_]*([Ff]ail|[Ee]rror)|[A-Za-z_][A-Za-z_0-9.>-]*[ \t]*=[ \t]*true[ \t]*;/) return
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
