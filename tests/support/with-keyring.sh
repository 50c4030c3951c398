#!/usr/bin/env bash
# Inside a D-Bus session: start gnome-keyring unlocked with a throwaway password.
set -euo pipefail
echo -n "dovrek-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
