#!/usr/bin/env bash
# The second client of the online chat run, inside its own home, D-Bus
# session, keyring and display: it signs in as another seeded user and
# accepts the friend request the first client sends. It uses the first
# side's development backend (DOVREK_API_URL, DOVREK_CA_FILE, SERVER_LOG) and
# adds its screenshots to the first side's folder; its work folder lies in
# its throwaway home, which isolated.sh removes.
#
#   online_chat_peer.sh <dovrek>
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin --keep-shots --keep-work peer "$SHOTS"

e2e_client "$client"
status=0
/usr/bin/python3 "$here/online_chat_e2e.py" peer || status=$?
if [ $status -ne 0 ]; then
  echo "--- client log"; grep -v -e "^    " "$work/client.log" | tail -n 30 || true
fi
exit $status
