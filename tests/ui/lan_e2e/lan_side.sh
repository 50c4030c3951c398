#!/usr/bin/env bash
# One side of the LAN end-to-end run, inside its network namespace: a
# throwaway home, a private D-Bus session with a keyring, a private display,
# its own development backend, the client, and the driver for this side.
#
#   lan_side.sh <A|B> <user e-mail> <dovrek> <dovrek-devserver> <sync dir> <screenshot dir>
set -euo pipefail
role=$1 user=$2 client=$3 server=$4
export LAN_SYNC=$5 SHOTS=$6 LAN_ROLE=$1
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../../support"
exec "$support/isolated.sh" --keyring --display -- "$here/lan_client.sh" "$role" "$user" "$client" "$server"
