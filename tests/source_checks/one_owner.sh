#!/usr/bin/env bash
# Every class under app/ that offers a static instance() has one owner: it is
# listed in the app root's services (app/shell/app_root/app_root_services.h)
# or in the account session's (account_session_services.h), which make,
# order and destroy it. This fails with each class that is in neither.
#   one_owner.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: one_owner.sh SOURCE_DIR}
cd "$src"
lists="app/shell/app_root/app_root_services.h app/core/app_root/account_session_services.h"

listed=$(grep -ho 'X([A-Za-z_][A-Za-z_0-9]*)' $lists | sed 's/^X(//; s/)$//' | sort -u)

# "Class file" for every class whose own body declares a static instance().
offered=$(find app -name '*.h' -print0 | sort -z | xargs -0 awk '
FNR == 1 { depth = 0; n = 0 }
{
  line = $0
  sub(/\/\/.*/, "", line)
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;]*\{/)) {
    s = line; sub(/^[ \t]*(class|struct)[ \t]+/, "", s); sub(/[^A-Za-z_0-9].*/, "", s)
    n++; name[n] = s; at[n] = depth
  }
  if (n > 0 && depth == at[n] + 1 && line ~ /static[ \t]+[A-Za-z_:<>]+[ \t]*&[ \t]*instance\(\)/) print name[n], FILENAME
  opens = gsub(/\{/, "{", line); closes = gsub(/\}/, "}", line)
  depth += opens - closes
  while (n > 0 && depth <= at[n]) n--
}')

missing=0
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
