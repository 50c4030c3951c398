#!/usr/bin/env bash
# End-to-end run of the store under Xvfb (started by the test runner, with
# openbox) against the development backend: sign in with automatic approval,
# open the store, search, pick a category, open an app and post a review.
# Screenshots of each step go to $SHOTS.
#
#   store_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin store-e2e "$3"
e2e_backend "$2" --auto-approve

e2e_client "$client"

status=0
/usr/bin/python3 "$here/store_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 40
  e2e_server_log 20
fi
[ -s "$work/opened" ] && echo "sign-in address opened: $(head -c 40 "$work/opened")..."
exit $status
