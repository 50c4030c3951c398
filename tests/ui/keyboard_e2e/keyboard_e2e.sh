#!/usr/bin/env bash
# End-to-end run by keyboard alone under Xvfb (started by the test runner,
# with openbox) against the development backend: from the sign-in screen to
# a bought and installed app and a sent chat message, with key presses only
# (no clicks, no accessible actions); the accessibility tree tells where the
# focus is at every step. Screenshots of each step go to $SHOTS.
#
#   keyboard_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin keyboard-e2e "$3"
e2e_backend "$2" --auto-approve --control --qpay-pay-delay 0
export DOVREK_TIMINGS=qpayCheck=500
export SERVER_LOG="$work/server.log"
# The chat window the run opens is the client's child; it ends with the run.
e2e_before_cleanup() {
  [ -s "$work/chat.pid" ] && kill "$(cat "$work/chat.pid")" 2>/dev/null
  return 0
}

e2e_client "$client"

status=0
/usr/bin/python3 "$here/keyboard_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 40
  e2e_server_log 20
fi
exit $status
