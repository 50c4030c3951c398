#!/usr/bin/env bash
# Inside one side's display and D-Bus session: the backend, the client and
# the driver. Files this side receives stay in its temporary directory,
# which the side's run removes.
set -euo pipefail
role=$1 user=$2 client=$3 server=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/side.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
"$server" --port 0 --data-dir "$work/server" --auto-approve --sign-in-user "$user" \
  >"$work/ready" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 600); do
  grep -q '^ca=' "$work/ready" 2>/dev/null && break
  sleep 0.1
done
export DOVREK_API_URL="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
export DOVREK_CA_FILE="$(sed -n 's/^ca=//p' "$work/ready")"
export DOVREK_LAUNCH_AT_LOGIN=0
# Announcements go to the limited broadcast: inside this namespace that is
# the veth pair and nothing else.
export DOVREK_LAN_BROADCAST=255.255.255.255
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" OPENED_LOG="$work/opened"

"$client" >"$work/client.log" 2>&1 &
pids+=($!)
export CLIENT_PID=${pids[2]}
status=0
/usr/bin/python3 "$here/lan_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$work/client.log" | tail -n 30 || true
fi
exit $status
