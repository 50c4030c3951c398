#!/usr/bin/env bash
# The second client of the online chat run, inside its own home, D-Bus
# session, keyring and display: it signs in as another seeded user and
# accepts the friend request the first client sends. It uses the first
# side's development backend (DOVREK_API_URL, DOVREK_CA_FILE, SERVER_LOG).
#
#   online_chat_peer.sh <dovrek>
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/peer.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" WORK="$work"

"$client" >"$work/client.log" 2>&1 &
pids+=($!)
export CLIENT_PID=${pids[1]}
status=0
/usr/bin/python3 "$here/online_chat_e2e.py" peer || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^    " "$work/client.log" | tail -n 30 || true
fi
exit $status
