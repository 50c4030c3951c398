#!/usr/bin/env bash
# Start-up time and memory of the client against a minimal Qt Quick window
# started the same way (same display, same environment), in one run:
#   - time from process start to the first frame of the sign-in screen and of
#     the compact shell (with a signed-in user), as ratios to the minimal
#     window's first frame (goal: within 1.3x);
#   - resident memory in compact mode and with the home page loaded, as
#     ratios to the minimal window's (goal: within 1.6x).
# Runs on a private Xvfb display with openbox and a private keyring, against
# the development backend.
#
#   bench/store/startup_bench.sh [build dir]     (default: build)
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

"$build/devserver/dovrek-devserver" --port 0 --data-dir "$work/server" --auto-approve >"$work/ready" 2>/dev/null &
pids+=($!)
for _ in $(seq 600); do grep -q '^ca=' "$work/ready" 2>/dev/null && break; sleep 0.1; done
export DOVREK_API_URL="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
export DOVREK_CA_FILE="$(sed -n 's/^ca=//p' "$work/ready")"
export DOVREK_LAUNCH_AT_LOGIN=0 DOVREK_LAN_BROADCAST=127.255.255.255
export DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
export QT_LOGGING_RULES="dovrek.startup.info=true;dovrek.http.debug=false;dovrek.http.info=false"
# Seconds since boot: comparable with the process start time in /proc.
export QT_MESSAGE_PATTERN="%{time boot} %{message}"
hz=$(getconf CLK_TCK)
mkdir -p "$work/bin"; printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"; chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# Seconds from the start of process `pid` to the first frame of `screen`.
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

run() { # name command screen -> "seconds rss"
  "${@:2:1}" >"$work/log" 2>&1 &
  local pid=$!
  local t; t=$(first_frame "$work/log" "$3" $pid)
  sleep 1.5
  local r; r=$(rss_kib $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$t $r"
}

: >"$work/minimal"; : >"$work/signin"
for _ in $(seq "$runs"); do
  run minimal "$build/bench/store/bench_minimal_window" minimal >>"$work/minimal"
  run signin "$build/src/app/dovrek" sign-in >>"$work/signin"
done

# Sign in once (the backend approves by itself), so later starts restore the user.
"$build/src/app/dovrek" >"$work/log" 2>&1 &
pid=$!
first_frame "$work/log" sign-in $pid >/dev/null
sleep 1
xdotool mousemove 960 636 click 1
first_frame "$work/log" shell $pid >/dev/null
sleep 1
kill $pid; wait $pid 2>/dev/null || true

: >"$work/shell"; : >"$work/home"
for _ in $(seq "$runs"); do
  # The baseline runs between the client's runs here too, so the load the
  # machine happens to have falls on both alike.
  run minimal "$build/bench/store/bench_minimal_window" minimal >>"$work/minimal"
  "$build/src/app/dovrek" >"$work/log" 2>&1 &
  pid=$!
  t=$(first_frame "$work/log" shell $pid)
  sleep 2
  echo "$t $(rss_kib $pid)" >>"$work/shell"
  # "Open Store" on the compact strip's action bar, then let the page load.
  xdotool mousemove 1700 60 click 1
  sleep 5
  rss_kib $pid >>"$work/home"
  kill $pid; wait $pid 2>/dev/null || true
done

min_t=$(cut -d' ' -f1 "$work/minimal" | median); min_r=$(cut -d' ' -f2 "$work/minimal" | median)
sig_t=$(cut -d' ' -f1 "$work/signin" | median)
sh_t=$(cut -d' ' -f1 "$work/shell" | median); sh_r=$(cut -d' ' -f2 "$work/shell" | median)
home_r=$(median <"$work/home")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "runs: $runs of each client start, $((2 * runs)) of the minimal window between them (medians)"
printf "minimal window:       first frame %6.0f ms   RSS %6.1f MiB\n" "$(awk -v t=$min_t 'BEGIN{print t*1000}')" "$(awk -v r=$min_r 'BEGIN{print r/1024}')"
printf "sign-in screen:       first frame %6.0f ms   ratio %s (goal <= 1.3)\n" "$(awk -v t=$sig_t 'BEGIN{print t*1000}')" "$(ratio $sig_t $min_t)"
printf "compact shell:        first frame %6.0f ms   ratio %s (goal <= 1.3)\n" "$(awk -v t=$sh_t 'BEGIN{print t*1000}')" "$(ratio $sh_t $min_t)"
printf "compact mode:         RSS %6.1f MiB   ratio %s (goal <= 1.6)\n" "$(awk -v r=$sh_r 'BEGIN{print r/1024}')" "$(ratio $sh_r $min_r)"
printf "home page loaded:     RSS %6.1f MiB   ratio %s (goal <= 1.6)\n" "$(awk -v r=$home_r 'BEGIN{print r/1024}')" "$(ratio $home_r $min_r)"
