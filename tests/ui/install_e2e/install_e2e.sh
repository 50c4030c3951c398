#!/usr/bin/env bash
# End-to-end run of installing from the store under Xvfb (started by the test
# runner, with openbox) against the development backend: install, open,
# update (refused by the store's digest, then verified), uninstall, the buy
# button, and the client's own update. The driver
# starts the client itself (it restarts it for the start-up checks).
# Screenshots of each step go to $SHOTS; afterwards the database file is
# checked with the stock sqlite3 tool.
#
#   install_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export CLIENT=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin install-e2e "$3"
e2e_backend "$2" --auto-approve --control
# Start-up checks soon after start; the client's own check every 5 s.
export DOVREK_TIMINGS="startupCheckDelay=300,selfUpdateInterval=5000"
# Every installer, uninstaller and installed program notes what ran.
export DOVREK_INSTALLER_LOG="$work/installers.log"
export CLIENT_LOG="$work/client.log"

status=0
/usr/bin/python3 "$here/install_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 40
  echo "--- installers"; cat "$work/installers.log" 2>/dev/null || true
  e2e_server_log 20
  exit $status
fi

# The database after the run: the stock tool opens it, finds it sound, and
# holds the rows the run leaves (nothing installed after the uninstall).
e2e_check_database installed_apps || exit 1
echo "install end-to-end run passed"
