# Shared by the download benchmarks (sourced, not run): their options, and the
# development backend on a free port of 127.0.0.1 with its data in "$work".

# Reads [BUILD_DIR] [--size-mib N] [--rounds N] [--pair] into build, size_mib,
# rounds, pair (0 or 1).
bench_options() {
  build="$root/build"
  size_mib=256
  rounds=3
  pair=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --size-mib) size_mib=$2; shift ;;
      --rounds) rounds=$2; shift ;;
      --pair) pair=1 ;;
      *) build=$(cd "$1" && pwd) ;;
    esac
    shift
  done
}

# A work folder whose processes (added to pids) end and whose files go when the
# script exits.
bench_workdir() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

# Starts the backend (with its control interface) and waits until it listens;
# sets pid, port, ca and origin.
start_devserver() {
  "$build/devserver/dovrek-devserver" --port 0 --data-dir "$work/data" \
    --assets-dir "$build/devserver/test-assets" --control --quiet \
    > "$work/server.out" 2> "$work/server.err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1 600); do
    grep -q '^ca=' "$work/server.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/^port=//p' "$work/server.out")
  ca=$(sed -n 's/^ca=//p' "$work/server.out")
  origin="https://127.0.0.1:$port"
}
