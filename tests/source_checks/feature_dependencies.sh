#!/usr/bin/env bash
# docs/architecture.md lists every feature with the features it names in its
# .cmake file (SHOWS: its headers include theirs; USES: its sources do), in
# the table under "Features and what they use". This fails with each row that
# differs from the build files, and with each feature missing from the table
# or from the build. With --print it writes the table as the build files give
# it, to paste into the document.
#   feature_dependencies.sh SOURCE_DIR [--print]
set -euo pipefail
src=${1:?usage: feature_dependencies.sh SOURCE_DIR [--print]}
print=${2:-}
cd "$src"
doc=docs/architecture.md

# "name|shows|uses" for each halvix_feature(...) of the build, names sorted.
fromBuild=$(find app/features -name '*.cmake' -print0 | sort -z | xargs -0 cat |
  tr '\n' ' ' | grep -oE 'halvix_feature\([^)]*\)' | sed -E 's/^halvix_feature\(//; s/\)$//' |
  awk '{ name = $1; mode = ""; shows = ""; uses = ""
         for (i = 2; i <= NF; i++) {
           if ($i == "SHOWS" || $i == "USES") { mode = $i; continue }
           if (mode == "SHOWS") shows = shows " " $i; else if (mode == "USES") uses = uses " " $i }
         print name "|" shows "|" uses }' |
  while IFS='|' read -r name shows uses; do
    s=$(tr ' ' '\n' <<<"$shows" | sed '/^$/d' | sort | paste -sd' ' -)
    u=$(tr ' ' '\n' <<<"$uses" | sed '/^$/d' | sort | paste -sd' ' -)
    echo "$name|$s|$u"
  done | sort -t'|' -k1,1)

row() { # name shows uses -> a table row
  local name=$1 shows=$2 uses=$3
  printf '| `%s` | %s | %s |\n' "$name" "$(sed -E 's/([a-z_]+)/`\1`/g; s/ /, /g' <<<"$shows")" \
    "$(sed -E 's/([a-z_]+)/`\1`/g; s/ /, /g' <<<"$uses")"
}

if [ "$print" = "--print" ]; then
  echo '| Feature | Shows | Uses |'
  echo '|---|---|---|'
  while IFS='|' read -r name shows uses; do row "$name" "$shows" "$uses"; done <<<"$fromBuild"
  exit 0
fi

# The document's table: the rows between its heading and the next heading.
fromDoc=$(awk '/^## Features and what they use/ { on = 1; next } /^## / { on = 0 } on && /^\| `/' "$doc" |
  awk -F'|' '{ name = $2; shows = $3; uses = $4
               gsub(/[` ]/, "", name); gsub(/[`,]/, " ", shows); gsub(/[`,]/, " ", uses)
               print name "|" shows "|" uses }' |
  while IFS='|' read -r name shows uses; do
    s=$(tr ' ' '\n' <<<"$shows" | sed '/^$/d' | sort | paste -sd' ' -)
    u=$(tr ' ' '\n' <<<"$uses" | sed '/^$/d' | sort | paste -sd' ' -)
    echo "$name|$s|$u"
  done | sort -t'|' -k1,1)

if [ -z "$fromDoc" ]; then
  echo "$doc: no table of features under \"## Features and what they use\""
  exit 1
fi
out=$(diff <(echo "$fromBuild") <(echo "$fromDoc") | sed -nE 's/^< (.*)/build:    \1/p; s/^> (.*)/document: \1/p' || true)
if [ -n "$out" ]; then
  echo "$doc lists the features' dependencies otherwise than their .cmake files (name|shows|uses):"
  echo "$out"
  echo "(bash $0 SOURCE_DIR --print writes the table the build gives)"
  exit 1
fi
