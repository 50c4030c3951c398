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
export DRAG_SOURCE=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin online-chat-e2e "$3"
# The chat window runs detached from the client; the driver noted its id.
e2e_before_cleanup() {
  [ -s "$work/chat.pid" ] && kill "$(cat "$work/chat.pid")" 2>/dev/null
}
# No renewal grace: a refresh token works once, so two renewals with the
# same token would sign the user out.
e2e_backend "$server" --control --refresh-grace 0 --bot-reply-delay 300
export DOVREK_TIMINGS="friendsScreenRefresh=1000,chatWindowPoll=1000"
export SERVER_LOG="$work/server.log" PEER_SYNC="$work/sync"
mkdir -p "$PEER_SYNC"

# The other side of the friend request, started first so that its start-up
# overlaps this side's steps. It reads the server log and the CA from $work.
peer_out="$work/peer.out"
"$here/../../support/isolated.sh" --keyring --display -- \
  "$here/online_chat_peer.sh" "$client" >"$peer_out" 2>&1 &
peer=$!
e2e_track $peer

e2e_client "$client"

status=0
/usr/bin/python3 "$here/online_chat_e2e.py" || status=$?
wait "$peer" || status=$?
sed 's/^/peer: /' "$peer_out"
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^    " "$work/client.log" | tail -n 40 || true
  e2e_server_log 30
fi
exit $status
