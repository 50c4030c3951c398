#!/usr/bin/env bash
# Opening a long conversation: a chat window on a conversation of 20 x SCALE
# messages (the development backend seeded with --scale SCALE, 20,000
# messages by default), from process start:
#   - the first frame of the window;
#   - the newest message drawn in view (the window logs "first frame: chat
#     newest" once it is);
#   - resident memory (RSS) and its peak (VmHWM) once settled, SETTLE seconds
#     after the first frame.
# With BEFORE=<another build dir> that build's client is measured in the same
# rounds, alternating with this one; a client that never draws the newest
# message counts as "never" within the settle time.
# Runs on a private Xvfb display with openbox and a private keyring; the HTTP
# log stays as the product has it.
#
#   bench/chat/chat_long_bench.sh [build dir]     (default: build)
#   RUNS=5 SCALE=1000 SETTLE=8 BEFORE=<build dir>
# The last lines are key=value, for other benchmarks to read:
#   messages, newest_median_seconds, rss_median_mib, peak_median_mib
#   (and the same with before_ when BEFORE is given).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
scale=${SCALE:-1000}
settle=${SETTLE:-8}
before=${BEFORE:-}
[ -z "$before" ] || before=$(cd "$before" && pwd)
export RUNS=$runs SCALE=$scale SETTLE=$settle BEFORE=$before
. "$root/bench/lib/window_bench.sh"
window_bench_begin "$0" --control --scale "$scale"
export QT_LOGGING_RULES="dovrek.startup.info=true"

control() { curl -sf --cacert "$ca" -H 'Content-Type: application/json' "$base/control/$1" ${2:+-d "$2"}; }
# The seed's long conversation is the signed-in user's with the first
# generated friend.
friend=$(control users | /usr/bin/python3 -c "import json,sys; print(next(u['id'] for u in json.load(sys.stdin) if u['email']=='scale-friend-1@scale.dovrek.test'))")
messages=$((20 * scale))

sign_in_once

# Prints "first-frame newest rss-kib peak-kib" for one start of `client`;
# newest is "never" when it was not drawn within the settle time.
open_long() { # client
  local launched=$EPOCHREALTIME
  "$1" --chat "$friend" "Найз 0001" >"$work/log" 2>&1 &
  local pid=$! t n=never waited=0
  t=$(first_frame "$work/log" chat "$launched")
  while [ "$waited" -lt $((settle * 10)) ]; do
    grep -q " first frame: chat newest\$" "$work/log" && { n=$(first_frame "$work/log" "chat newest" "$launched"); break; }
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep $((settle > waited / 10 ? settle - waited / 10 : 0))
  echo "$t $n $(rss_kib $pid) $(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")"
  kill $pid
  wait $pid 2>/dev/null || true
}

: >"$work/after"; : >"$work/before"
for _ in $(seq "$runs"); do
  [ -z "$before" ] || open_long "$before/src/app/dovrek" >>"$work/before"
  open_long "$build/src/app/dovrek" >>"$work/after"
done

column() { cut -d' ' -f"$2" "$work/$1"; }
# The median of the rounds, or "never" when the newest was not drawn in most.
newest() {
  local drawn
  drawn=$(column "$1" 2 | grep -vc never || true)
  if [ "$drawn" -gt $((runs / 2)) ]; then column "$1" 2 | sed 's/never/1e9/' | median; else echo never; fi
}
report() { # which prefix
  local ff nw rss peak
  ff=$(column "$1" 1 | median); nw=$(newest "$1")
  rss=$(mib "$(column "$1" 3 | median)"); peak=$(mib "$(column "$1" 4 | median)")
  printf "%-7s first frame %5.0f ms   newest drawn %s   RSS %6.1f MiB   peak %6.1f MiB\n" \
    "$1:" "$(ms "$ff")" "$([ "$nw" = never ] && echo "never (within ${settle} s)" || printf '%5.0f ms' "$(ms "$nw")")" \
    "$rss" "$peak"
  echo "${2}newest_median_seconds=$nw"
  echo "${2}rss_median_mib=$rss"
  echo "${2}peak_median_mib=$peak"
}
echo "conversation of $messages messages; runs: $runs$([ -n "$before" ] && echo ", interleaved with $before") (medians)"
echo "messages=$messages"
[ -z "$before" ] || report before before_
report after ""
