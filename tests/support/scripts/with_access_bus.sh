#!/usr/bin/env bash
# Runs a command the way a screen reader's session runs the program: an X
# display, a session bus of its own with the accessibility bus on it, and
# Qt's bridge to that bus switched on, so the program sends every
# accessibility event it would send a reader (HALVIX_ACCESS_BUS tells the
# tests that it does).
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HALVIX_ACCESS_BUS_INNER:-}" ]; then
  export HALVIX_ACCESS_BUS_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" \
    "$here/with_private_bus.sh" "$0" "$@"
fi
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
if [ -z "$launcher" ]; then
  echo "with_access_bus: no at-spi-bus-launcher (package at-spi2-core)" >&2
  exit 1
fi
"$launcher" --launch-immediately 2>/dev/null &
bus=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
export HALVIX_ACCESS_BUS=1 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
rc=$?
kill "$bus" 2>/dev/null
wait "$bus" 2>/dev/null
exit "$rc"
