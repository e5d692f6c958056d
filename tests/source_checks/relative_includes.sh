#!/usr/bin/env bash
# Every include under app/ names its file from a library's include root
# ("features/x/y.h", "core/..."), never by a path relative to the file: a
# relative path reaches past the walls of the libraries (a feature including
# another it does not name), which then no longer stop it. This fails with
# each include of a quoted path that starts with "../" or "./".
#   relative_includes.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: relative_includes.sh SOURCE_DIR}
cd "$src"
found=$(grep -rnE --include='*.cpp' --include='*.h' '^[ \t]*#[ \t]*include[ \t]*"\.\.?/' app |
  sed -E 's/^([^:]+:[0-9]+):.*/\1: an include by a relative path; name the file from its library'"'"'s root/' || true)
if [ -n "$found" ]; then
  echo "$found"
  exit 1
fi
