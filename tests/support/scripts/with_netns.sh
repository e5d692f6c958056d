#!/usr/bin/env bash
# Runs a test binary in a network namespace of its own: only loopback, up,
# with the set-up hotspot's address 192.168.4.1/32 on it, and a private
# session bus inside. Without root the binary runs as it is and the tests
# that need the address skip.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ] || ! unshare --net true 2>/dev/null; then
  exec "$@"
fi
exec unshare --net bash -c '
  ip link set lo up && ip addr add 192.168.4.1/32 dev lo || exit 1
  export HALVIX_NETNS=1
  exec "$0" "$@"
' "$here/with_private_bus.sh" "$@"
