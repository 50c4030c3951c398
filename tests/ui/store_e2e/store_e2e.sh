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

"$client" >"$work/client.log" 2>&1 &
e2e_track $!
export CLIENT_PID=$!

status=0
/usr/bin/python3 "$here/store_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$work/client.log" | tail -n 40 || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 20 || true
fi
[ -s "$work/opened" ] && echo "sign-in address opened: $(head -c 40 "$work/opened")..."
exit $status
