#!/usr/bin/env bash
# Inside one side's display and D-Bus session: the backend, the client and
# the driver, with the shared end-to-end session set-up. Both sides write
# into the run's one screenshot folder; the side's work folder and the files
# it receives lie in its throwaway home, which lan_side.sh's runner removes.
set -euo pipefail
role=$1 user=$2 client=$3 server=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin --keep-shots --keep-work "side-$role" "$SHOTS"
e2e_backend "$server" --auto-approve --sign-in-user "$user"
# Announcements go to the limited broadcast: inside this namespace that is
# the veth pair and nothing else.
export DOVREK_LAN_BROADCAST=255.255.255.255
export OPENED_LOG="$work/opened"

e2e_client "$client"
status=0
/usr/bin/python3 "$here/lan_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 30
fi
exit $status
