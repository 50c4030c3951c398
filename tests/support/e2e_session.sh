# Sourced by the end-to-end scripts (which run under Xvfb with openbox, started
# by the test runner). Gives a run its private work folder, removed on exit
# together with every process the run started; the accessibility bus, so the
# driver finds controls by their names; the development backend on a free
# loopback port; and the client's test environment: no start at login, LAN
# announcements on loopback only, a single-instance port of its own,
# accessibility on, and a "browser" that only records what it is asked to open
# (in $work/opened).
#
#   e2e_begin [--keep-shots] [--keep-work] <name> <screenshot dir>
#                                       sets $work, exports SHOTS and WORK;
#                                       --keep-shots leaves the screenshots already
#                                       in the folder (a second client sharing the
#                                       first one's), --keep-work leaves the work
#                                       folder at exit (a second client whose
#                                       throwaway home isolated.sh removes whole)
#   e2e_backend <server> [options...]   exports DOVREK_API_URL and DOVREK_CA_FILE
#   e2e_track <pid>                     ends that process with the run
#   e2e_client <dovrek>                 starts the client, its output in
#                                       $work/client.log; exports CLIENT_PID and
#                                       ends it with the run
#   e2e_client_log <lines> [log...]     the end of the client's log (or of those
#                                       named) without HTTP traces and their
#                                       continuation lines, after a failure
#   e2e_server_log <lines>              the end of the backend's log without its
#                                       asset requests, after a failure
#   e2e_check_database <table>          the client's database after the run: the
#                                       stock sqlite3 tool finds it sound, and
#                                       <table> is empty
# A script may define e2e_before_cleanup to end what it started otherwise.

e2e_pids=()
e2e_keep_work=0

e2e_cleanup() {
  if declare -F e2e_before_cleanup >/dev/null; then e2e_before_cleanup || true; fi
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ $e2e_keep_work -eq 1 ] || rm -rf "$work"
}

e2e_track() {
  e2e_pids+=("$1")
}

e2e_begin() {
  local keep_shots=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --keep-shots) keep_shots=1 ;;
      --keep-work) e2e_keep_work=1 ;;
      *) break ;;
    esac
    shift
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  export WORK=$work SHOTS=$2
  mkdir -p "$SHOTS"
  [ $keep_shots -eq 1 ] || rm -f "$SHOTS"/*.png
  trap e2e_cleanup EXIT

  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  e2e_track $!

  export DOVREK_LAUNCH_AT_LOGIN=0
  export DOVREK_LAN_BROADCAST=127.255.255.255
  DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
  export DOVREK_INSTANCE_PORT
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  export QT_ACCESSIBILITY=1

  mkdir -p "$work/bin"
  cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened"
SH
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
}

e2e_backend() {
  local server=$1
  shift
  "$server" --port 0 --data-dir "$work/server" "$@" >"$work/ready" 2>"$work/server.log" &
  local pid=$!
  e2e_track $pid
  for _ in $(seq 600); do
    grep -q '^ca=' "$work/ready" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
    sleep 0.1
  done
  DOVREK_API_URL="https://127.0.0.1:$(sed -n 's/^port=//p' "$work/ready")"
  DOVREK_CA_FILE="$(sed -n 's/^ca=//p' "$work/ready")"
  export DOVREK_API_URL DOVREK_CA_FILE
}

e2e_client() {
  "$1" >"$work/client.log" 2>&1 &
  CLIENT_PID=$!
  export CLIENT_PID
  e2e_track $CLIENT_PID
}

e2e_client_log() {
  local lines=$1
  shift
  [ $# -gt 0 ] || set -- "$work/client.log"
  echo "--- client log"; grep -v -e "^dovrek.http" -e "^    " "$@" | tail -n "$lines" || true
}

e2e_server_log() {
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n "$1" || true
}

e2e_check_database() {
  local db="$XDG_DATA_HOME/Dovrek/dovrek.db" check rows
  check=$(sqlite3 "$db" "PRAGMA integrity_check;")
  echo "integrity_check: $check"
  [ "$check" = "ok" ] || return 1
  rows=$(sqlite3 "$db" "SELECT count(*) FROM $1;")
  echo "$1 rows: $rows"
  [ "$rows" = "0" ]
}
