#!/usr/bin/env bash
# Inside a D-Bus session: start gnome-keyring's secret service, unlocked with
# a throwaway password (KEYRING_PASSWORD, default for tests), then run the command.
set -euo pipefail
echo -n "${KEYRING_PASSWORD:-dovrek-test}" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
