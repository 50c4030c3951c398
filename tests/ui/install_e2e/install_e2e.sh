#!/usr/bin/env bash
# End-to-end run of installing from the store under Xvfb (started by the test
# runner, with openbox) against the development backend: install, open,
# update, uninstall, the buy button, and the client's own update. The driver
# starts the client itself (it restarts it for the start-up checks).
# Screenshots of each step go to $SHOTS; afterwards the database file is
# checked with the stock sqlite3 tool.
#
#   install_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export CLIENT=$1
server=$2
export SHOTS=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/install-e2e.XXXXXX")
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

"$server" --port 0 --data-dir "$work/server" --auto-approve --control >"$work/ready" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 600); do
  grep -q '^ca=' "$work/ready" 2>/dev/null && break
  kill -0 "${pids[1]}" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
export DOVREK_API_URL="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
export DOVREK_CA_FILE="$(sed -n 's/^ca=//p' "$work/ready")"
export DOVREK_LAUNCH_AT_LOGIN=0
export DOVREK_LAN_BROADCAST=127.255.255.255
export DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
# Start-up checks soon after start; the client's own check every 5 s.
export DOVREK_TIMINGS="startupCheckDelay=300,selfUpdateInterval=5000"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
# Every installer, uninstaller and installed program notes what ran.
export DOVREK_INSTALLER_LOG="$work/installers.log"
export CLIENT_LOG="$work/client.log"

mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

status=0
/usr/bin/python3 "$here/install_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$work/client.log" | tail -n 40 || true
  echo "--- installers"; cat "$work/installers.log" 2>/dev/null || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 20 || true
  exit $status
fi

# The database after the run: the stock tool opens it, finds it sound, and
# holds the rows the run leaves (nothing installed after the uninstall).
db="$XDG_DATA_HOME/Dovrek/dovrek.db"
check=$(sqlite3 "$db" "PRAGMA integrity_check;")
echo "integrity_check: $check"
[ "$check" = "ok" ] || exit 1
rows=$(sqlite3 "$db" "SELECT count(*) FROM installed_apps;")
echo "installed_apps rows: $rows"
[ "$rows" = "0" ] || exit 1
echo "install end-to-end run passed"
