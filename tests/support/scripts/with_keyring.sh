#!/usr/bin/env bash
# Runs a test binary inside a private D-Bus session with an unlocked
# gnome-keyring (Secret Service) and a throwaway HOME.
set -u
here=$(cd "$(dirname "$0")" && pwd)
export HALVIX_REAL_KEYRING=1
# An empty password leaves no login collection (creating one would need a
# prompt, and there is no display), so give a throwaway one.
exec "$here/with_home.sh" "$here/with_private_bus.sh" bash -c '
  printf "halvix-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' keyring "$@"
