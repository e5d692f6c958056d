#!/usr/bin/env bash
# Every class under app/ that offers a static instance() (by reference or by
# pointer, its brace on the class line or the next) has one owner: it is
# listed in the app root's services (HALVIX_APP_SERVICES, or a module's
# `processService<T>`) or in the account session's (HALVIX_ACCOUNT_SERVICES,
# or a feature's HALVIX_ACCOUNT_SERVICE), which make, order and destroy it.
# What the process keeps is state of a listed service: the root's own values
# (`AppRoot::value`) are used only in core/runtime and the shell. And a
# service of the process holds nothing of an account: a listed class whose
# members are, or hold a struct of its file with, a user or account id
# belongs in the session. This fails with each class that is in neither
# list, each value of the root kept elsewhere and each such member.
#   one_owner.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: one_owner.sh SOURCE_DIR}
cd "$src"
# The two lists, each the body of its macro (found by its definition).
macroBody() {
  grep -rlE --include='*.h' --include='*.cpp' "^#define $1\\(" app | sort | xargs -r awk -v macro="$1" '
    $0 ~ ("^#define " macro "\\(") { inside = 1 }
    inside { print; if ($0 !~ /\\$/) inside = 0 }' | grep -oE 'X\([A-Za-z_][A-Za-z_0-9]*[,)]' | sed -E 's/^X\(//; s/[,)]$//' | sort -u
}
# The modules' own: `app.processService<T>(...)`, and the per-account
# classes of the features.
moduleListed() {
  grep -rhoE --include='*.cpp' "$1<[ \t]*[A-Za-z_][A-Za-z_0-9:]*[ \t]*>" app | sed -E 's/.*<[ \t]*(.*[:])?([A-Za-z_0-9]+)[ \t]*>/\2/' | sort -u
}
appListed=$(printf '%s\n%s\n' "$(macroBody HALVIX_APP_SERVICES)" "$(moduleListed processService)" | sed '/^$/d' | sort -u)
accountListed=$(grep -rhoE --include='*.h' --include='*.cpp' '^HALVIX_ACCOUNT_SERVICE\([A-Za-z_][A-Za-z_0-9]*\)' app |
  sed 's/^HALVIX_ACCOUNT_SERVICE(//; s/)$//' || true)
listed=$(printf '%s\n%s\n%s\n' "$appListed" "$(macroBody HALVIX_ACCOUNT_SERVICES)" "$accountListed" | sed '/^$/d' | sort -u)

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

# The root's own values (`AppRoot::value`) are for core/runtime and the
# composition root (app/shell) only: what else the process keeps is state
# of a listed service, and a service's slot in the root is the one of a
# listed service.
rootValues=$(grep -rnE --include='*.cpp' --include='*.h' \
  -e 'value[ \t]*<[ \t]*struct[ \t]+[A-Za-z_]' -e 'AppRoot::current\(\)[ \t]*\.[ \t]*value[ \t]*<' app |
  grep -vE '^app/(core/runtime|shell)/' | grep -vE '^[^:]+:[0-9]+:[ \t]*//' |
  sed -E 's/^([^:]+:[0-9]+):.*/\1: a value kept by the app root outside core\/runtime and the shell; make it state of a listed service/' || true)
slotUses=$(grep -rnoE --include='*.cpp' --include='*.h' 'slot<[ \t]*[A-Za-z_][A-Za-z_0-9:]*[ \t]*>[ \t]*\(\)' app |
  grep -vE '^app/(core/runtime|shell)/' || true)
while IFS= read -r use; do
  [ -n "$use" ] || continue
  type=$(sed -E 's/.*slot<[ \t]*([A-Za-z_0-9:]+).*/\1/' <<<"$use")
  grep -qx "$type" <<<"$appListed" ||
    rootValues+=$'\n'"${use%:*}: a slot of the app root for $type, which is not listed in app_root_services.h"
done <<<"$slotUses"

# A service of the process holds nothing of an account: a class listed in
# HALVIX_APP_SERVICES whose own members are a user or account id, or are or
# hold a struct of its file that has one, is named. A member that speaks for
# several accounts by design says so on the line above ("// Spans accounts: ...").
accountMembers=$(find app -name '*.h' -o -name '*.cpp' | sort | xargs awk -v listed="$(tr '\n' ' ' <<<"$appListed")" '
function flush(   c, st, k) {
  for (c in klass) {
    if (!(c in isListed)) continue
    if (c in idAt) { print file ":" idAt[c] ": " c " is a service of the process but keeps an account id; make it a service of the account session"; continue }
    for (k = 1; k <= nmembers[c]; k++)
      for (st in idAt)
        if (st != c && mtext[c, k] ~ ("(^|[^A-Za-z_0-9])" st "([^A-Za-z_0-9]|$)")) {
          print file ":" mline[c, k] ": " c " is a service of the process but holds " st ", which keeps an account id; make it a service of the account session"
          break
        }
  }
  for (c in klass) delete klass[c]
  for (c in idAt) delete idAt[c]
  for (c in nmembers) delete nmembers[c]
  n = 0; depth = 0; pending = ""; spans = 0
}
BEGIN { split(listed, names, " "); for (i in names) if (names[i] != "") isListed[names[i]] = 1 }
FNR == 1 { if (file != "") flush(); file = FILENAME }
{
  line = $0
  comment = (line ~ /^[ \t]*\/\//)
  sub(/\/\/.*/, "", line)
  if (pending != "" && line ~ /^[ \t]*\{/) { n++; name[n] = pending; at[n] = depth; klass[pending] = 1 }
  if (line !~ /^[ \t]*$/) pending = ""
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;(]*\{/)) {
    s = line; sub(/^[ \t]*(class|struct)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    n++; name[n] = s; at[n] = depth; klass[s] = 1
  } else if (line ~ /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;{(]*$/) {
    s = line; sub(/^[ \t]*(class|struct)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    pending = s
  } else if (n > 0 && depth == at[n] + 1) {
    c = name[n]
    if (line ~ /[A-Za-z_>*&][ \t]+(m_)?([A-Za-z_]*([Uu]ser|[Aa]ccount)[Ii][Dd]s?|[Uu][Ii][Dd]s?)[ \t]*(;|=|\{)/ && !spans && !(c in idAt)) idAt[c] = FNR
    # A data member: a declaration that is no function.
    if (line ~ /;[ \t]*$/ && line !~ /\(/ && line !~ /^[ \t]*(using|friend|typedef|return)[ \t]/) {
      nmembers[c]++; mtext[c, nmembers[c]] = line; mline[c, nmembers[c]] = FNR
    }
  }
  if (comment) { if ($0 ~ /Spans accounts:/) spans = 1 } else if (line !~ /^[ \t]*$/) spans = 0
  opens = gsub(/\{/, "{", line); closes = gsub(/\}/, "}", line)
  depth += opens - closes
  while (n > 0 && depth <= at[n]) n--
}
END { if (file != "") flush() }')

missing=0
while IFS= read -r found; do
  [ -n "$found" ] || continue
  echo "$found"
  missing=$((missing + 1))
done <<<"$(printf '%s\n%s\n' "$rootValues" "$accountMembers" | sed '/^$/d' | sort -t: -k1,1 -k2,2n)"

while read -r class file; do
  [ -n "$class" ] || continue
  if ! grep -qx "$class" <<<"$listed"; then
    echo "$file: $class has a static instance() but no owner; list it in app_root_services.h or account_session_services.h, or register it in its module"
    missing=$((missing + 1))
  fi
done <<<"$offered"

if [ "$(wc -l <<<"$offered")" -lt 10 ]; then
  echo "found almost no services: the search no longer matches how they are declared"
  exit 1
fi
[ "$missing" -eq 0 ]
