#!/usr/bin/env bash
# Runs a test in a throwaway home: own HOME, XDG directories and temporary
# directory; optionally a private D-Bus session with an unlocked keyring and a
# private X display with a window manager. Everything started here ends with it.
set -euo pipefail
keyring=0 display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keyring) keyring=1 ;;
    --display) display=1 ;;
    --) shift; break ;;
  esac
  shift
done

root=$(mktemp -d "${TMPDIR:-/tmp}/dovrek-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
       XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export DOVREK_TEST_ROOT="$root"

inner=("$@")
if [ $display -eq 1 ]; then
  export DOVREK_TEST_DISPLAY=1
  inner=("$(dirname "$0")/../../scripts/lib/with-display.sh" "${inner[@]}")
fi
if [ $keyring -eq 1 ]; then
  dbus-run-session -- "$(dirname "$0")/../../scripts/lib/with-keyring.sh" "${inner[@]}"
  exit $?
fi
"${inner[@]}"
