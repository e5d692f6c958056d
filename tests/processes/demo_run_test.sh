#!/usr/bin/env bash
# scripts/run --demo as a developer uses it, on an X display of its own: the
# client is closed from its window (the message a window manager's close
# button sends). Afterwards no process of the run is left, the demo backend's
# folder and the script's own are gone, and a folder left by an earlier,
# killed backend was removed at start while a live backend's was not. The
# client kept its secrets in a keyring of its own: nothing asked the
# display's D-Bus session for one (which would start the user's keyring and
# ask for a password to create it).
#   demo_run_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run through ctest)"; exit 1; }

in_session() { ps -e -o sid=,pid=,stat=,comm= | awk -v s="$session" '$1 == s && $3 !~ /^Z/ { print $2, $4 }'; }

work=$(mktemp -d)
session=""
cleanup() {
  if [ -n "$session" ]; then
    for pid in $(in_session | cut -d' ' -f1); do kill -TERM "$pid" 2>/dev/null || true; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- scripts/run said:"
  cat "$work/run.log"
  exit 1
}

export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
stale=$TMPDIR/halvix_demo_backend-killed
mkdir "$stale"
sh -c 'echo $$' >"$stale/owner.pid"  # a process that has ended
live=$TMPDIR/halvix_demo_backend-running
mkdir "$live"
echo $$ >"$live/owner.pid"

secrets_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
! secrets_owned || fail "a secret service already runs on the display's bus"

# A session of its own, so everything the run starts can be found after it.
HALVIX_RUN_PRESET=default setsid "$src/scripts/run" --demo >"$work/run.log" 2>&1 &
run_pid=$!
session=$run_pid
[ "$(ps -o sid= -p "$run_pid" | tr -d ' ')" = "$session" ] || fail "scripts/run did not get a session of its own"

wait_for() {  # wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
window_closed() { /usr/bin/python3 "$here/close_window.py" halvix; }
run_ended() { ! kill -0 "$run_pid" 2>/dev/null; }
nothing_left() { [ -z "$(in_session)" ]; }

# scripts/run configures and builds first (nothing to do in the tests' built tree).
wait_for 600 grep -q '^password: ' "$work/run.log" || fail "no demo sign-in printed"
in_session | grep -q ' mosquitto$' || fail "no broker runs in the session: $(in_session)"
[ ! -e "$stale" ] || fail "the killed backend's folder is still there"
[ -d "$live" ] || fail "the running backend's folder was removed"
sleep 3  # the client has read its stored session by now
! secrets_owned || fail "the client asked the display's bus for a keyring"
wait_for 60 window_closed || fail "no window titled halvix to close"
# A close that comes while the window is still settling can go unheard; a
# user clicks again, and so does this.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  wait_for 3 run_ended && break
  window_closed || true
done
wait_for 3 run_ended || fail "scripts/run did not end after the window closed"
status=0
wait "$run_pid" || status=$?
[ "$status" = 0 ] || fail "scripts/run exited with $status"
wait_for 5 nothing_left || fail "left running: $(in_session)"
left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 \( -name 'halvix_demo_backend-*' -o -name 'tmp.*' \) ! -path "$live")
[ -z "$left" ] || fail "left in the temporary folder: $left"
echo "PASS: closed from its window; no process and no folder of the run left"
