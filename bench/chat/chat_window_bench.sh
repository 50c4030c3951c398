#!/usr/bin/env bash
# The cost of one chat window (each conversation is a process of its own)
# against a minimal Qt Quick window started the same way and drawn with the
# same scene graph (the one the client picks on this machine), in one run:
#   - time from process start to the chat window's first frame, as a ratio
#     to the minimal window's first frame (goal: within 1.5x);
#   - resident memory with a conversation of 200 messages loaded, as a ratio
#     to the minimal window's (goal: within 1.4x).
# The minimal window also runs on the other scene graph (Qt's default where
# the client draws in software), for a figure without a goal.
# Runs on a private Xvfb display with openbox and a private keyring, against
# the development backend; the user signs in once through the main window.
#
#   bench/chat/chat_window_bench.sh [build dir]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
. "$root/bench/lib/window_bench.sh"
window_bench_begin "$0" --control

control() { curl -sf --cacert "$ca" -H 'Content-Type: application/json' "$base/control/$1" ${2:+-d "$2"}; }
# Anu writes 200 messages to the test user: the conversation the window loads.
anu=$(control users | /usr/bin/python3 -c "import json,sys; print(next(u['id'] for u in json.load(sys.stdin) if u['email']=='anu@dovrek.test'))")
for i in $(seq 200); do
  control messages "{\"fromUserId\":\"anu@dovrek.test\",\"toUserId\":\"bat@dovrek.test\",\"text\":\"Мессеж $i: өнөөдөр уулзах уу? Би 3 цагт чөлөөтэй.\"}" >/dev/null
done

sign_in_once

# One check that the window shows the conversation it is measured with.
launched=$EPOCHREALTIME
"$build/src/app/dovrek" --chat "$anu" "Ану Батсүх" >"$work/log" 2>&1 &
pid=$!
first_frame "$work/log" chat "$launched" >/dev/null
loaded=0
for _ in $(seq 100); do
  grep -q "GET /messages/$anu 200" "$work/server.log" 2>/dev/null && { loaded=1; break; }
  sleep 0.1
done
[ $loaded = 1 ] || tail -n 5 "$work/server.log" >&2
kill $pid; wait $pid 2>/dev/null || true

: >"$work/minimal"; : >"$work/minimal-other"; : >"$work/chat"
for _ in $(seq "$runs"); do
  run minimal 3 "$build/bench/store/bench_minimal_window" >>"$work/minimal"
  minimal_sg=$(scene_graph_in "$work/log")
  run_minimal_other 3 >>"$work/minimal-other"
  run chat 3 "$build/src/app/dovrek" --chat "$anu" "Ану Батсүх" >>"$work/chat"
done
scene_graph=$(scene_graph_in "$work/log")
ot_t=$(cut -d' ' -f1 "$work/minimal-other" | median); ot_r=$(cut -d' ' -f2 "$work/minimal-other" | median)

min_t=$(cut -d' ' -f1 "$work/minimal" | median); min_r=$(cut -d' ' -f2 "$work/minimal" | median)
chat_t=$(cut -d' ' -f1 "$work/chat" | median); chat_r=$(cut -d' ' -f2 "$work/chat" | median)
echo "runs: $runs of each, interleaved (medians); conversation of 200 messages loaded: $([ $loaded = 1 ] && echo yes || echo unconfirmed)"
printf "minimal window:       first frame %6.0f ms   RSS %6.1f MiB\n" "$(ms $min_t)" "$(mib $min_r)"
printf "chat window:          first frame %6.0f ms   ratio %s (goal <= 1.5)\n" "$(ms $chat_t)" "$(ratio $chat_t $min_t)"
printf "chat window 200 msgs: RSS %6.1f MiB   ratio %s (goal <= 1.4)\n" "$(mib $chat_r)" "$(ratio $chat_r $min_r)"
echo "client's scene graph: ${scene_graph:-not logged}; minimal window's: ${minimal_sg:-not logged}"
echo "against the minimal window on the other scene graph: first frame $(ratio $chat_t $ot_t)," \
  "RSS $(ratio $chat_r $ot_r)"
