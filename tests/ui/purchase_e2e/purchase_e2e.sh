#!/usr/bin/env bash
# End-to-end run of buying apps under Xvfb (started by the test runner, with
# openbox) against the development backend: a QPay purchase paid through the
# control interface, a card purchase, a declined card, a card payment left
# while the bank's page is open and taken up again, then the profile with
# the new licences, a nickname change and signing out. Screenshots of each
# step go to $SHOTS. The driver starts the client itself (once per screen).
#
#   purchase_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
export CLIENT=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e_session.sh"
e2e_begin purchase-e2e "$3"
e2e_backend "$2" --auto-approve --control --qpay-pay-delay 0
# The card layer talks to the backend's card-service emulation only.
export DOVREK_CARD_API="$DOVREK_API_URL/card"
export DOVREK_CARD_KEY=pk_test_dovrek_devserver
export DOVREK_TIMINGS=qpayCheck=500,cardAuthenticationPoll=300

status=0
/usr/bin/python3 "$here/purchase_e2e.py" || status=$?
if [ $status -ne 0 ]; then
  e2e_client_log 40 "$work"/client-*.log
  e2e_server_log 20
fi
# No card number, CVC or client secret anywhere in what the client or the
# server logged.
if grep -E -q "4242 ?4242 ?4242 ?4242|4000 ?0000 ?0000 ?0002|4000 ?0025 ?0000 ?3155|cvc|_secret_" "$work"/client-*.log "$work/server.log"; then
  echo "card data found in a log" >&2
  status=1
fi
exit $status
