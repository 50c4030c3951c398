#!/usr/bin/env bash
# Two clients, A and B, each in a network namespace of its own joined by a
# veth pair, so their announcements and files cross a network and nothing
# leaves this machine. Each side runs under its own Xvfb and D-Bus session
# (lan_side.sh); the drivers meet through files in a shared directory. A
# hostile host (hostile_peer.py) shares A's side from addresses of its own:
# it floods B, claims A's name, stalls file transfers and sends a theme file.
#
#   lan_e2e.sh <dovrek> <dovrek-devserver> <screenshot dir>
set -euo pipefail
client=$1 server=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ] || ! ip netns list >/dev/null 2>&1; then
  echo "SKIP: needs root and ip netns"; exit 77
fi
tag=$$
nsA="dovrek-e2e-a-$tag" nsB="dovrek-e2e-b-$tag"
sync=$(mktemp -d "${TMPDIR:-/tmp}/lan-e2e.XXXXXX")
chmod 755 "$sync"
mkdir -p "$shots"
rm -f "$shots"/*.png
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$nsA" 2>/dev/null || true
  ip netns del "$nsB" 2>/dev/null || true
  rm -rf "$sync"
}
trap cleanup EXIT

ip netns add "$nsA"
ip netns add "$nsB"
ip link add "dea$tag" netns "$nsA" type veth peer name "deb$tag" netns "$nsB"
ip -n "$nsA" addr add 10.214.0.1/24 dev "dea$tag"
# The hostile host's addresses; A's own traffic keeps the first (primary) one.
for host in 3 4 5 6; do ip -n "$nsA" addr add "10.214.0.$host/24" dev "dea$tag"; done
ip -n "$nsB" addr add 10.214.0.2/24 dev "deb$tag"
for ns in "$nsA" "$nsB"; do ip -n "$ns" link set lo up; done
ip -n "$nsA" link set "dea$tag" up
ip -n "$nsB" link set "deb$tag" up
# The limited broadcast needs a route inside each namespace.
ip -n "$nsA" route add default dev "dea$tag"
ip -n "$nsB" route add default dev "deb$tag"

# A 20 MiB file with varied content, to compare on arrival.
head -c $((20 * 1024 * 1024)) /dev/urandom > "$sync/report-20MiB.bin"

ip netns exec "$nsA" "$here/lan_side.sh" A bat@dovrek.test "$client" "$server" "$sync" "$shots" \
  > "$sync/A.out" 2>&1 &
pids+=($!)
ip netns exec "$nsB" "$here/lan_side.sh" B anu@dovrek.test "$client" "$server" "$sync" "$shots" \
  > "$sync/B.out" 2>&1 &
pids+=($!)
LAN_SYNC=$sync ip netns exec "$nsA" /usr/bin/python3 "$here/hostile_peer.py" > "$sync/H.out" 2>&1 &
pids+=($!)
status=0
wait "${pids[0]}" || status=$?
wait "${pids[1]}" || status=$?
touch "$sync/B.done"
wait "${pids[2]}" || status=$?
pids=()
sed 's/^/A: /' "$sync/A.out"
sed 's/^/B: /' "$sync/B.out"
sed 's/^/H: /' "$sync/H.out"
exit $status
