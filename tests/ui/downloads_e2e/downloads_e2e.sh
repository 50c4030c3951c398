#!/usr/bin/env bash
# End-to-end run of the download queue under Xvfb (started by the test
# runner, with openbox) against the development backend, whose installers
# are large and served slowly: three installs started together (two download
# at once, the third waits), one paused, two finished, the client started
# again, the paused one resumed from where it stopped and finished; then
# three updates, one skipped, and "Бүгдийг шинэчлэх" updating the other two.
# The driver starts the client itself. Screenshots of each step go to $SHOTS;
# afterwards the database file is checked with the stock sqlite3 tool.
#
#   downloads_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export CLIENT=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin downloads-e2e "$3"
# 16 MiB installers; the client's own limit (2 MB/s, chosen in the run) makes
# each download last several seconds.
e2e_backend "$2" --auto-approve --control \
  --large-installer taska=16 --large-installer mailnest=16 --large-installer vectorline=16
# The client's own check (which also checks the installed apps) every 3 s.
export DOVREK_TIMINGS="startupCheckDelay=300,selfUpdateInterval=3000"
export DOVREK_INSTALLER_LOG="$work/installers.log"
export CLIENT_LOG="$work/client.log" SERVER_LOG="$work/server.log"
export QT_MESSAGE_PATTERN="%{time process} %{message}"

status=0
/usr/bin/python3 "$here/downloads_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  cp "$work/client.log" "$work/server.log" "$SHOTS/" 2>/dev/null || true
  e2e_client_log 40
  echo "--- installers"; cat "$work/installers.log" 2>/dev/null || true
  e2e_server_log 30
  exit $status
fi

e2e_check_database pending_downloads || exit 1
echo "download queue end-to-end run passed"
