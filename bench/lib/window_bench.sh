# Shared by the window benchmarks (sourced, not run): a private Xvfb display
# with openbox and a private keyring, the development backend, the client's
# environment, and the measures (first frame since process start, resident
# memory, medians, ratios). The sourcing script sets root and build.

# Runs the calling script again inside its own display and keyring (once),
# then starts the backend with these extra options and sets work, pids, base
# and ca.
window_bench_begin() { # script [backend options...]
  local script=$1
  shift
  if [ -z "${DOVREK_BENCH_INNER:-}" ]; then
    ninja -C "$build" dovrek dovrek-devserver bench_minimal_window >/dev/null
    export DOVREK_BENCH_INNER=1
    exec "$root/tests/support/isolated.sh" --keyring --display -- "$script" "$build"
  fi
  work=$(mktemp -d)
  pids=()
  trap window_bench_cleanup EXIT

  "$build/devserver/dovrek-devserver" --port 0 --data-dir "$work/server" --auto-approve "$@" \
    >"$work/ready" 2>"$work/server.log" &
  pids+=($!)
  for _ in $(seq 600); do grep -q '^ca=' "$work/ready" 2>/dev/null && break; sleep 0.1; done
  base="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
  ca="$(sed -n 's/^ca=//p' "$work/ready")"
  export DOVREK_API_URL="$base" DOVREK_CA_FILE="$ca"
  export DOVREK_LAUNCH_AT_LOGIN=0 DOVREK_LAN_BROADCAST=127.255.255.255
  DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
  export DOVREK_INSTANCE_PORT
  export QT_LOGGING_RULES="dovrek.startup.info=true;dovrek.http.debug=false;dovrek.http.info=false"
  # The wall clock to the millisecond, against the moment each start is
  # launched ($EPOCHREALTIME): the process start time in /proc counts in
  # clock ticks (10 ms), a fifth of the minimal window's whole start.
  export QT_MESSAGE_PATTERN="%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}"
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
}

window_bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Seconds from `launched` ($EPOCHREALTIME as the process was started) to the
# first frame of `screen`.
first_frame() { # log screen launched
  local at
  for _ in $(seq 300); do
    at=$(sed -n "s/^\([0-9T:.-]*\) first frame: $2\$/\1/p" "$1" | head -n1)
    [ -n "$at" ] && { awk -v t="$(date -d "$at" +%s.%N)" -v s="$3" 'BEGIN {print t - s}'; return; }
    sleep 0.05
  done
  echo "no first frame of $2" >&2
  exit 1
}
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v t="$1" 'BEGIN {print t * 1000}'; }
mib() { awk -v r="$1" 'BEGIN {print r / 1024}'; }

# Starts a command, waits for the first frame of `screen`, lets it settle,
# and prints "seconds rss-kib".
run() { # screen settle-seconds command...
  local launched=$EPOCHREALTIME
  "${@:3}" >"$work/log" 2>&1 &
  local pid=$! t r
  t=$(first_frame "$work/log" "$1" "$launched")
  sleep "$2"
  r=$(rss_kib $pid)
  kill $pid
  wait $pid 2>/dev/null || true
  echo "$t $r"
}

# Signs in once through the main window (the backend approves by itself), so
# later starts, and chat windows, find the user in the secure store.
sign_in_once() {
  local launched=$EPOCHREALTIME
  "$build/src/app/dovrek" >"$work/log" 2>&1 &
  local pid=$!
  first_frame "$work/log" sign-in "$launched" >/dev/null
  sleep 1
  xdotool mousemove 960 636 click 1
  first_frame "$work/log" shell "$launched" >/dev/null
  sleep 1
  kill $pid
  wait $pid 2>/dev/null || true
}

# The minimal window on the scene graph the client does not pick on this
# machine (Qt's default where the client draws in software), for a figure
# beside the bars. Prints "seconds rss-kib".
run_minimal_other() { # settle-seconds
  run minimal "$1" "$build/bench/store/bench_minimal_window" --other-scene-graph
}
# The scene graph a client's run chose, as its log names it.
scene_graph_in() { sed -n 's/^[0-9T:.-]* scene graph: //p' "$1" | head -n1; }
