#!/usr/bin/env bash
# The cost of one chat window (each conversation is a process of its own)
# against a minimal Qt Quick window started the same way, in one run:
#   - time from process start to the chat window's first frame, as a ratio
#     to the minimal window's first frame (goal: within 1.2x);
#   - resident memory with a conversation of 200 messages loaded, as a ratio
#     to the minimal window's (goal: within 1.3x).
# Runs on a private Xvfb display with openbox and a private keyring, against
# the development backend; the user signs in once through the main window.
#
#   bench/chat/chat_window_bench.sh [build dir]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
if [ -z "${DOVREK_BENCH_INNER:-}" ]; then
  ninja -C "$build" dovrek dovrek-devserver bench_minimal_window >/dev/null
  export DOVREK_BENCH_INNER=1
  exec "$root/tests/support/isolated.sh" --keyring --display -- "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$build/devserver/dovrek-devserver" --port 0 --data-dir "$work/server" --auto-approve --control \
  >"$work/ready" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 600); do grep -q '^ca=' "$work/ready" 2>/dev/null && break; sleep 0.1; done
base="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
ca="$(sed -n 's/^ca=//p' "$work/ready")"
export DOVREK_API_URL="$base" DOVREK_CA_FILE="$ca"
export DOVREK_LAUNCH_AT_LOGIN=0 DOVREK_LAN_BROADCAST=127.255.255.255
export DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
export QT_LOGGING_RULES="dovrek.startup.info=true;dovrek.http.debug=false;dovrek.http.info=false"
export QT_MESSAGE_PATTERN="%{time boot} %{message}"
hz=$(getconf CLK_TCK)
mkdir -p "$work/bin"; printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"; chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

control() { curl -sf --cacert "$ca" -H 'Content-Type: application/json' "$base/control/$1" ${2:+-d "$2"}; }
# Anu writes 200 messages to the test user: the conversation the window loads.
anu=$(control users | /usr/bin/python3 -c "import json,sys; print(next(u['id'] for u in json.load(sys.stdin) if u['email']=='anu@dovrek.test'))")
for i in $(seq 200); do
  control messages "{\"fromUserId\":\"anu@dovrek.test\",\"toUserId\":\"bat@dovrek.test\",\"text\":\"Мессеж $i: өнөөдөр уулзах уу? Би 3 цагт чөлөөтэй.\"}" >/dev/null
done

first_frame() { # log screen pid
  local start; start=$(awk -v hz="$hz" '{print $22 / hz}' "/proc/$3/stat")
  for _ in $(seq 300); do
    t=$(sed -n "s/^ *\([0-9.]*\) first frame: $2\$/\1/p" "$1" | head -n1)
    [ -n "$t" ] && { awk -v t="$t" -v s="$start" 'BEGIN {print t - s}'; return; }
    sleep 0.05
  done
  echo "no first frame of $2" >&2; exit 1
}
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run() { # screen settle-seconds command... -> "seconds rss"
  "${@:3}" >"$work/log" 2>&1 &
  local pid=$!
  local t; t=$(first_frame "$work/log" "$1" $pid)
  sleep "$2"
  local r; r=$(rss_kib $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$t $r"
}

# Sign in once (the backend approves by itself); chat windows find the user
# in the secure store as they do beside the main window.
"$build/src/app/dovrek" >"$work/log" 2>&1 &
pid=$!
first_frame "$work/log" sign-in $pid >/dev/null
sleep 1
xdotool mousemove 960 636 click 1
first_frame "$work/log" shell $pid >/dev/null
sleep 1
kill $pid; wait $pid 2>/dev/null || true

# One check that the window shows the conversation it is measured with.
"$build/src/app/dovrek" --chat "$anu" "Ану Батсүх" >"$work/log" 2>&1 &
pid=$!
first_frame "$work/log" chat $pid >/dev/null
loaded=0
for _ in $(seq 100); do
  grep -q "GET /messages/$anu 200" "$work/server.log" 2>/dev/null && { loaded=1; break; }
  sleep 0.1
done
[ $loaded = 1 ] || tail -n 5 "$work/server.log" >&2
kill $pid; wait $pid 2>/dev/null || true

: >"$work/minimal"; : >"$work/chat"
for _ in $(seq "$runs"); do
  run minimal 3 "$build/bench/store/bench_minimal_window" >>"$work/minimal"
  run chat 3 "$build/src/app/dovrek" --chat "$anu" "Ану Батсүх" >>"$work/chat"
done

min_t=$(cut -d' ' -f1 "$work/minimal" | median); min_r=$(cut -d' ' -f2 "$work/minimal" | median)
chat_t=$(cut -d' ' -f1 "$work/chat" | median); chat_r=$(cut -d' ' -f2 "$work/chat" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "runs: $runs of each, interleaved (medians); conversation of 200 messages loaded: $([ $loaded = 1 ] && echo yes || echo unconfirmed)"
printf "minimal window:       first frame %6.0f ms   RSS %6.1f MiB\n" "$(awk -v t=$min_t 'BEGIN{print t*1000}')" "$(awk -v r=$min_r 'BEGIN{print r/1024}')"
printf "chat window:          first frame %6.0f ms   ratio %s (goal <= 1.2)\n" "$(awk -v t=$chat_t 'BEGIN{print t*1000}')" "$(ratio $chat_t $min_t)"
printf "chat window 200 msgs: RSS %6.1f MiB   ratio %s (goal <= 1.3)\n" "$(awk -v r=$chat_r 'BEGIN{print r/1024}')" "$(ratio $chat_r $min_r)"
