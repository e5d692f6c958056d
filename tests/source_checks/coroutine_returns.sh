#!/usr/bin/env bash
# QCoro's task promise takes a `co_return` operand that is a non-const lvalue
# through a forwarding overload that moves from it, so `co_return m_name;`
# empties the member. A coroutine that hands back a member, or something
# reached through one, returns a copy (`co_return QString(m_name);`, or a
# local copied first). This fails with each `co_return` naming a member bare.
#   coroutine_returns.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: coroutine_returns.sh SOURCE_DIR}
cd "$src"

found=$(grep -rnE --include='*.cpp' --include='*.h' \
  'co_return[[:space:]]+\*?(this->)?m_[A-Za-z0-9_]+((\.|->)[A-Za-z_][A-Za-z0-9_]*)*[[:space:]]*;' \
  app host tests bench tools 2>/dev/null || true)

if [ -n "$found" ]; then
  echo "$found" | sed 's/$/   <- returns a member bare: co_return a copy of it/'
  exit 1
fi
