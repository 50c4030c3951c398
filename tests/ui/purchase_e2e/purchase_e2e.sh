#!/usr/bin/env bash
# End-to-end run of buying apps under Xvfb (started by the test runner, with
# openbox) against the development backend: a QPay purchase paid through the
# control interface, a card purchase, a declined card, then the profile with
# the new licences, a nickname change and signing out. Screenshots of each
# step go to $SHOTS. The driver starts the client itself (once per screen).
#
#   purchase_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export CLIENT=$1
server=$2
export SHOTS=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/purchase-e2e.XXXXXX")
export WORK=$work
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

"$server" --port 0 --data-dir "$work/server" --auto-approve --control --qpay-pay-delay 0 \
  >"$work/ready" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 600); do
  grep -q '^ca=' "$work/ready" 2>/dev/null && break
  kill -0 "${pids[1]}" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
export DOVREK_API_URL="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
export DOVREK_CA_FILE="$(sed -n 's/^ca=//p' "$work/ready")"
# The card layer talks to the backend's card-service emulation only.
export DOVREK_CARD_API="$DOVREK_API_URL/card"
export DOVREK_CARD_KEY=pk_test_dovrek_devserver
export DOVREK_LAUNCH_AT_LOGIN=0
export DOVREK_LAN_BROADCAST=127.255.255.255
export DOVREK_TIMINGS=qpayCheck=500
export DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1

# The "browser" records what it is asked to open.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

status=0
/usr/bin/python3 "$here/purchase_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$work"/client-*.log | tail -n 40 || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 20 || true
fi
# No card number or CVC anywhere in what the client or the server logged.
if grep -E -q "4242 ?4242 ?4242 ?4242|4000 ?0000 ?0000 ?0002|cvc" "$work"/client-*.log "$work/server.log"; then
  echo "card data found in a log" >&2
  status=1
fi
exit $status
