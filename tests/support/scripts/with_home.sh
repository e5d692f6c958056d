#!/usr/bin/env bash
# Runs a test binary with a throwaway HOME and XDG folders, so nothing it
# writes reaches the real profile.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# GStreamer's plugin registry is only a cache of what is installed: one copy
# beside the binaries spares every test a plugin scan of its own, which under
# a loaded machine takes seconds.
if [ -n "${HALVIX_BIN_DIR:-}" ] && [ -z "${GST_REGISTRY:-}" ]; then
  export GST_REGISTRY="$HALVIX_BIN_DIR/gstreamer-registry.bin"
fi
"$@"
