#!/usr/bin/env bash
# A feature's screens, widgets and controllers reach the backend through the
# feature's data/ gateway, never through ApiClient themselves, so that a
# feature's requests are written in one place.
# This fails with each line under app/features/*/presentation that names
# ApiClient:: outside a comment.
#   presentation_requests.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: presentation_requests.sh SOURCE_DIR}
cd "$src"
shopt -s nullglob
dirs=(app/features/*/presentation)
[ ${#dirs[@]} -gt 0 ] || exit 0
found=$(grep -rnE --include='*.cpp' --include='*.h' 'ApiClient::' "${dirs[@]}" |
  grep -vE '^[^:]+:[0-9]+:[ \t]*//' |
  sed -E 's/^([^:]+:[0-9]+):.*/\1: a request from a presentation file; send it through the feature'"'"'s data\/ gateway/' || true)
if [ -n "$found" ]; then
  echo "$found"
  exit 1
fi
