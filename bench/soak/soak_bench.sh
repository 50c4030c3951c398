#!/usr/bin/env bash
# Memory over time: the main process, signed in, with the contact panel
# refreshing its friends and the friends manager (visited once at the start,
# then kept) refreshing its friends and requests, and one chat window polling
# its conversation, every interval shortened (both friends refreshes to
# 100 ms, the chat poll to 50 ms, the carousel and the LAN announcements to
# 100 ms), for several thousand cycles. Samples each process's RSS and PSS and prints their slope per 1,000
# cycles (least squares, after a warm-up of the first fifth of the run; goal:
# under 0.2 MB per 1,000 cycles, that is, noise). A cycle is a friends refresh
# of the main process (either view's), or a poll of the chat window, as the
# backend counted it.
# Runs on a private Xvfb display with openbox and a private keyring, against
# the development backend.
#
#   bench/soak/soak_bench.sh [build dir]     (default: build)
#   SOAK_SECONDS=<n>  length of the run (default 180)
#   SOAK_TOOL="heaptrack -o FILE"  runs one process under that tool: the chat
#                                 window, or the main process with SOAK_TOOL_ON=main
#   SOAK_CLIENT=<program>  another build of the client (an earlier one, to compare)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${SOAK_SECONDS:-180}
. "$root/bench/lib/window_bench.sh"
window_bench_begin "$0" --control

control() { curl -sf --cacert "$ca" -H 'Content-Type: application/json' "$base/control/$1" ${2:+-d "$2"}; }
anu=$(control users | /usr/bin/python3 -c "import json,sys; print(next(u['id'] for u in json.load(sys.stdin) if u['email']=='anu@dovrek.test'))")
control messages '{"fromUserId":"anu@dovrek.test","toUserId":"bat@dovrek.test","text":"сайн уу"}' >/dev/null

sign_in_once

export DOVREK_TIMINGS="friendsPanelRefresh=100,friendsScreenRefresh=100,chatWindowPoll=50,carouselRotation=100,lanAnnounceInterval=100"
client=${SOAK_CLIENT:-$build/src/app/dovrek}
main_tool=; chat_tool=${SOAK_TOOL:-}
[ "${SOAK_TOOL_ON:-chat}" = main ] && { main_tool=$chat_tool; chat_tool=; }
# shellcheck disable=SC2086
$main_tool "$client" >"$work/main.log" 2>&1 &
main=$!
pids+=($main)
# shellcheck disable=SC2086
$chat_tool "$client" --chat "$anu" "Ану" >"$work/chat.log" 2>&1 &
chat=$!
pids+=($chat)
sleep 3
# Under a tool, the client is the tool's child.
child_of() { pgrep -P "$1" dovrek | head -n1 || true; }
[ -z "$main_tool" ] || main=$(child_of "$main")
chat_pid=$chat
[ -z "$chat_tool" ] || chat_pid=$(child_of "$chat")

count() { grep -c "$1" "$work/server.log" || true; }
# The friends manager: the compact strip's "Найз нэмэх" (the strip is the
# screen's right 384 px), a few refreshes, then its back button.
for _ in $(seq 300); do [ "$(count 'GET /friends ')" -gt 0 ] && break; sleep 0.2; done
for _ in $(seq 30); do
  xdotool mousemove 1893 177 click 1
  sleep 2
  [ "$(count 'GET /friends/requests')" -gt 2 ] && break
done
[ "$(count 'GET /friends/requests')" -gt 2 ] || { echo "the friends manager did not open" >&2; exit 1; }
xdotool mousemove 1564 179 click 1

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/smaps_rollup"; }
: >"$work/samples"
end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ]; do
  kill -0 $main 2>/dev/null && kill -0 "$chat_pid" 2>/dev/null || { echo "a process ended" >&2; exit 1; }
  echo "$(count 'GET /friends ') $(kib $main Rss) $(kib $main Pss)" \
    "$(count "GET /messages/$anu") $(kib "$chat_pid" Rss) $(kib "$chat_pid" Pss)" >>"$work/samples"
  sleep 2
done

# Least-squares slope of column y against column x, in MB per 1,000 cycles,
# over the samples after the first fifth.
slope() { # x y
  awk -v x="$1" -v y="$2" '{X[NR] = $x; Y[NR] = $y}
    END {
      s = int(NR / 5) + 1; n = 0
      for (i = s; i <= NR; i++) { n++; sx += X[i]; sy += Y[i]; sxx += X[i] * X[i]; sxy += X[i] * Y[i] }
      d = n * sxx - sx * sx
      printf "%.2f", d ? (n * sxy - sx * sy) / d * 1000 / 1024 : 0
    }' "$work/samples"
}
last=$(tail -n1 "$work/samples")
read -r main_cycles _ _ chat_cycles _ _ <<<"$last"
echo "run: ${seconds} s, $(wc -l <"$work/samples") samples, warm-up: the first fifth"
printf "main process:  %5d friends refreshes   RSS %s MB, PSS %s MB per 1000 (goal < 0.2)\n" \
  "$main_cycles" "$(slope 1 2)" "$(slope 1 3)"
echo "friends manager: $(count 'GET /friends/requests') requests refreshes, within the main process's"
printf "chat window:   %5d polls               RSS %s MB, PSS %s MB per 1000 (goal < 0.2)\n" \
  "$chat_cycles" "$(slope 4 5)" "$(slope 4 6)"
[ -z "${SOAK_SAMPLES:-}" ] || cp "$work/samples" "$SOAK_SAMPLES"
