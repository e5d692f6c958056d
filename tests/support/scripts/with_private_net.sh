#!/usr/bin/env bash
# Runs a test binary in a network namespace of its own: loopback up and a
# veth pair, pn-a holding 10.77.0.1/24 and pn-b 10.77.0.2/24, so that a test
# can take one side's address away (ip addr del) and give it back
# (ip addr add). Without root the binary runs as it is and the tests that
# need the pair skip.
set -u
if [ "$(id -u)" != 0 ] || ! unshare --net true 2>/dev/null; then
  exec "$@"
fi
exec unshare --net bash -c '
  ip link set lo up &&
    ip link add pn-a type veth peer name pn-b &&
    ip addr add 10.77.0.1/24 dev pn-a && ip addr add 10.77.0.2/24 dev pn-b &&
    ip link set pn-a up && ip link set pn-b up || exit 1
  export HALVIX_PRIVATE_NET=1
  exec "$@"
' with_private_net "$@"
