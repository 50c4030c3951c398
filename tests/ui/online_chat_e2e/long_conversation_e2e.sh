#!/usr/bin/env bash
# End-to-end run of a long conversation under Xvfb (started by the test
# runner, with openbox): the development backend seeded at --scale 1000 holds
# a conversation of 20,000 messages between the first seed user and the first
# generated friend. The user signs in through the main window; the chat
# window of that conversation opens at its newest message, and a message the
# friend writes then comes into view within one poll (the product's 3 s).
# Screenshots go to $SHOTS.
#
#   long_conversation_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1 server=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin long-conversation-e2e "$3"
e2e_before_cleanup() {
  [ -s "$work/chat.pid" ] && kill "$(cat "$work/chat.pid")" 2>/dev/null
}
e2e_backend "$server" --control --auto-approve --scale 1000
export CLIENT=$client

e2e_client "$client"

status=0
/usr/bin/python3 "$here/long_conversation_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 30 "$work/client.log" "$work/chat.log"
  e2e_server_log 20
fi
exit $status
