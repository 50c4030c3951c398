#!/usr/bin/env bash
# End-to-end run of the online chat under Xvfb (started by the test runner,
# with openbox) against the development backend: the friends manager, a chat
# window of its own process, texts answered by the seeded bot through
# polling, uploads through the file dialog and by a dropped file, friend
# requests accepted, and the access token expired while the main window and
# the chat window both make requests. A second client (online_chat_peer.sh),
# with a home, D-Bus session, keyring and display of its own, accepts the
# request this one sends. Both sign in through the approval page, each as its
# own seeded user. Screenshots of each step go to $SHOTS.
#
#   online_chat_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir> <drag source>
set -euo pipefail
client=$1 server=$2
export SHOTS=$3 DRAG_SOURCE=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/online-chat-e2e.XXXXXX")
mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # The chat window runs detached from the client; the driver noted its id.
  [ -s "$work/chat.pid" ] && kill "$(cat "$work/chat.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

# No renewal grace: a refresh token works once, so two renewals with the
# same token would sign the user out.
"$server" --port 0 --data-dir "$work/server" --control --refresh-grace 0 \
  --bot-reply-delay 300 >"$work/ready" 2>"$work/server.log" &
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
free_port() {
  /usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
export DOVREK_TIMINGS="friendsScreenRefresh=1000,chatWindowPoll=1000"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
export SERVER_LOG="$work/server.log" WORK="$work" PEER_SYNC="$work/sync"
mkdir -p "$PEER_SYNC"

# The other side of the friend request, started first so that its start-up
# overlaps this side's steps. It reads the server log and the CA from $work.
peer_out="$work/peer.out"
DOVREK_INSTANCE_PORT=$(free_port) "$here/../../support/isolated.sh" --keyring --display -- \
  "$here/online_chat_peer.sh" "$client" >"$peer_out" 2>&1 &
peer=$!
pids+=($peer)
export DOVREK_INSTANCE_PORT=$(free_port)

mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

"$client" >"$work/client.log" 2>&1 &
pids+=($!)
export CLIENT_PID=${pids[3]}

status=0
/usr/bin/python3 "$here/online_chat_e2e.py" || status=$?
wait "$peer" || status=$?
sed 's/^/peer: /' "$peer_out"
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^    " "$work/client.log" | tail -n 40 || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 30 || true
fi
exit $status
