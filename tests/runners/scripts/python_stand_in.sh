#!/bin/sh
# Stands in for the Python interpreter: runs the fake runner named by
# FAKE_RUNNER_SCRIPT in place of the script it is handed, with the same
# arguments. exec keeps the process id the application started.
shift
exec python3 "$FAKE_RUNNER_SCRIPT" "$@"
