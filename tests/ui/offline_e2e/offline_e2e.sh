#!/usr/bin/env bash
# End-to-end runs under Xvfb (started by the test runner, with openbox) against
# the development backend, which the driver stops and starts again on the same
# port and data folder:
#   offline          browse, stop the backend, start the client again: kept
#                    pages with the offline bar, buying needs a connection,
#                    "Нээх" works; the backend back, the bar goes by itself.
#   killed-download  SIGKILL halfway through a large, slow download; the next
#                    start continues it with a Range from where it stopped.
#   local-failures   the database replaced with garbage (set aside, the user
#                    told), then the keyring locked (the bar instead of the
#                    sign-in screen) and unlocked again (signed in at once).
#   failing-catalogue  the backend answers 500 on /apps for FAULT_SECONDS
#                    (default 12): the bar shows, at most MAX_CATALOGUE_READS
#                    (default 12) catalogue requests meanwhile, and the store
#                    comes back by itself. The back-off's first pause and the
#                    contact panel's refresh are a fifth of the product's, as
#                    is the default length (the product's values and 60 s:
#                    FAULT_SECONDS=60 FAULT_TIMINGS=startupCheckDelay=300).
# Screenshots of each step go to $SHOTS; afterwards the database file is
# checked with the stock sqlite3 tool.
#
#   offline_e2e.sh <offline|killed-download|local-failures|failing-catalogue> <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export RUN=$1 CLIENT=$2 SERVER=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin "$RUN-e2e" "$4"
# The driver runs the backend itself (it stops and restarts it).
export SERVER_DATA="$work/server" SERVER_LOG="$work/server.log"
# The store asks again for its backend every second or two while offline;
# start-up checks soon after start.
export DOVREK_TIMINGS="offlineRetryFirst=1000,offlineRetryMax=2000,startupCheckDelay=300"
if [ "$RUN" = failing-catalogue ]; then
  export FAULT_SECONDS=${FAULT_SECONDS:-12} MAX_CATALOGUE_READS=${MAX_CATALOGUE_READS:-12}
  export DOVREK_TIMINGS=${FAULT_TIMINGS:-offlineRetryFirst=1000,offlineRetryMax=60000,friendsPanelRefresh=4000,startupCheckDelay=300}
fi
export DOVREK_INSTALLER_LOG="$work/installers.log"
export CLIENT_LOG="$work/client.log"
export QT_LOGGING_RULES="dovrek.startup.info=true"
export QT_MESSAGE_PATTERN="%{time process} %{message}"

e2e_before_cleanup() {
  [ -f "$work/server.pid" ] && kill "$(cat "$work/server.pid")" 2>/dev/null || true
}

status=0
/usr/bin/python3 "$here/offline_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  cp "$work/client.log" "$work/server.log" "$SHOTS/" 2>/dev/null || true
  echo "--- client log (whole in $SHOTS)"; grep -v -e "-->" -e "<--" -e "^      " "$work/client.log" | tail -n 40 || true
  echo "--- installers"; cat "$work/installers.log" 2>/dev/null || true
  e2e_server_log 20
  exit $status
fi

e2e_check_database pending_downloads || exit 1
echo "$RUN end-to-end run passed"
