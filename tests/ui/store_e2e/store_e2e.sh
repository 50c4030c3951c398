#!/usr/bin/env bash
# End-to-end run of the store under Xvfb (started by the test runner, with
# openbox) against the development backend: sign in with automatic approval,
# open the store, search, pick a category, open an app and post a review.
# Screenshots of each step go to $SHOTS.
#
#   store_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1 server=$2
export SHOTS=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/store-e2e.XXXXXX")
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Accessibility bus, so the driver can find controls by their names.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

"$server" --port 0 --data-dir "$work/server" --auto-approve >"$work/ready" 2>"$work/server.log" &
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
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1

# The "browser" records the sign-in address; the backend approves by itself.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

"$client" >"$work/client.log" 2>&1 &
pids+=($!)
export CLIENT_PID=${pids[2]}

status=0
/usr/bin/python3 "$here/store_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$work/client.log" | tail -n 40 || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 20 || true
fi
[ -s "$work/opened" ] && echo "sign-in address opened: $(head -c 40 "$work/opened")..."
exit $status
