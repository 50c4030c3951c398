#!/usr/bin/env bash
# End-to-end run of the all-apps grid over a catalogue of 10,000 apps under
# Xvfb (started by the test runner, with openbox): sign in, open the store,
# and scroll the grid with the mouse wheel until its 1,000th app shows.
# Screenshots of each step go to $SHOTS.
#
#   grid_scale_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin grid-scale-e2e "$3"
e2e_backend "$2" --auto-approve --scale 1000

e2e_client "$client"

status=0
SERVER_LOG="$work/server.log" /usr/bin/python3 "$here/grid_scale_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 40
  e2e_server_log 20
fi
exit $status
