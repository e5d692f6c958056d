#!/usr/bin/env bash
# Runs a command on a session bus of its own that starts nothing installed on
# the machine (see private_bus.conf). HALVIX_PRIVATE_BUS tells the tests that
# the session bus is theirs.
set -u
here=$(cd "$(dirname "$0")" && pwd)
export HALVIX_PRIVATE_BUS=1
exec dbus-run-session --config-file="$here/private_bus.conf" -- "$@"
