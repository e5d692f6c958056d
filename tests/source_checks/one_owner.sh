#!/usr/bin/env bash
# Every class under app/ that offers a static instance() (by reference or by
# pointer, its brace on the class line or the next) has one owner: it is
# listed in the app root's services (app/shell/app_root/app_root_services.h)
# or in the account session's (account_session_services.h), which make,
# order and destroy it. And a plain value kept by the root
# (`AppRoot::value<Tag, T>`) holds nothing of an account and says why the
# process keeps it: a T that is or holds a struct with a user or account id
# belongs in the session. This fails with each class that is in neither list
# and each such value.
#   one_owner.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: one_owner.sh SOURCE_DIR}
cd "$src"
lists="app/shell/app_root/app_root_services.h app/core/app_root/account_session_services.h"

listed=$(grep -ho 'X([A-Za-z_][A-Za-z_0-9]*)' $lists | sed 's/^X(//; s/)$//' | sort -u)

# "Class file" for every class whose own body declares a static instance().
offered=$(find app -name '*.h' -print0 | sort -z | xargs -0 awk '
FNR == 1 { depth = 0; n = 0; pending = "" }
{
  line = $0
  sub(/\/\/.*/, "", line)
  # A class whose brace opens on the next line.
  if (pending != "" && line ~ /^[ \t]*\{/) { n++; name[n] = pending; at[n] = depth }
  if (line !~ /^[ \t]*$/) pending = ""
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;]*\{/)) {
    s = line; sub(/^[ \t]*(class|struct)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    n++; name[n] = s; at[n] = depth
  } else if (line ~ /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;{]*$/) {
    s = line; sub(/^[ \t]*(class|struct)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    pending = s
  }
  if (n > 0 && depth == at[n] + 1 && line ~ /static[ \t]+[A-Za-z_:<>]+[ \t]*[&*][ \t]*instance[ \t]*\(\)/) print name[n], FILENAME
  opens = gsub(/\{/, "{", line); closes = gsub(/\}/, "}", line)
  depth += opens - closes
  while (n > 0 && depth <= at[n]) n--
}')

# Every value the root keeps outside core/runtime says on the line above why
# the process keeps it ("// Process-wide: ..."); one whose type is or holds a
# struct of its file with a user or account id among its members is named
# unless it does.
accountValues=$(grep -rlE 'value<[ \t]*struct[ \t]+[A-Za-z_0-9]+' app --include='*.cpp' --include='*.h' | grep -v '^app/core/runtime/' | sort | xargs -r awk '
function flush(   i, type, account) {
  for (i = 1; i <= nvalues; i++) {
    account = ""
    for (type in holds)
      if (vtext[i] ~ ("[^A-Za-z_0-9]" type "([^A-Za-z_0-9]|$)")) account = type
    if (account != "" && !vreason[i]) print file ":" vline[i] ": " account ": kept by the app root but holds an account id; make it a service of the account session"
    else if (!vreason[i]) print file ":" vline[i] ": kept by the app root with no reason; say on the line above why the process keeps it (// Process-wide: ...)"
  }
  for (type in holds) delete holds[type]
  nvalues = 0
}
FNR == 1 { flush(); file = FILENAME; depth = 0; inside = ""; reason = 0 }
{
  line = $0
  sub(/\/\/.*/, "", line)
  if (inside == "" && match(line, /^[ \t]*(struct|class)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;]*$/)) {
    s = line; sub(/^[ \t]*(struct|class)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    inside = s; at = depth
  }
  if (inside != "" && depth == at + 1 && line ~ /[A-Za-z_>][ \t]+(m_)?[A-Za-z_]*([Uu]ser|[Aa]ccount)[Ii]d[ \t]*(;|=|\{)/) holds[inside] = 1
  if (match(line, /value<[ \t]*struct[ \t]+[A-Za-z_0-9]+[ \t]*[,>][^;]*/)) {
    nvalues++; vline[nvalues] = FNR; vtext[nvalues] = substr(line, RSTART, RLENGTH); vreason[nvalues] = reason
  }
  # The comment just above a value may say why the process keeps it.
  if ($0 ~ /^[ \t]*\/\//) { if ($0 ~ /Process-wide:/) reason = 1 } else reason = 0
  opens = gsub(/\{/, "{", line); closes = gsub(/\}/, "}", line)
  depth += opens - closes
  if (inside != "" && depth <= at && (opens > 0 || closes > 0) && line ~ /\}/) inside = ""
}
END { flush() }')

missing=0
while IFS= read -r found; do
  [ -n "$found" ] || continue
  echo "$found"
  missing=$((missing + 1))
done <<<"$accountValues"

while read -r class file; do
  [ -n "$class" ] || continue
  if ! grep -qx "$class" <<<"$listed"; then
    echo "$file: $class has a static instance() but no owner; list it in app_root_services.h or account_session_services.h"
    missing=$((missing + 1))
  fi
done <<<"$offered"

if [ "$(wc -l <<<"$offered")" -lt 10 ]; then
  echo "found almost no services: the search no longer matches how they are declared"
  exit 1
fi
[ "$missing" -eq 0 ]
