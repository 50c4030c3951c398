# Sourced by the wine end-to-end scripts: a private work folder, a private X display (Xvfb with
# openbox and a tray host), a fresh wine prefix, the development backend of the Linux build on
# a free loopback port, and helpers to run the installer and the installed client. Everything
# started here ends with the run.
#
#   wine_begin <name> <Windows build dir> <screenshot dir>
#   wine_backend <dovrek-devserver> [options...]     sets API_URL and CA_WIN (the CA, Windows path)
#   wine_client [args...] &                          the installed client, against the backend
#   wine_end_client                                  ends the clients of this prefix
#   wine_client_ends_with_0                          waits for the client's job $client to end with 0
#   wine_db_state <db>, wine_db_kept <before> <after>  the database's tables and rows, and their keeping
#   wine_shot <name>                                 a screenshot of the whole display
#   wine_trust_root <ca.der>                         trusts a root certificate in the prefix
#   fail <reason>, step <what>                       a run's failure (with the logs) and its steps

wine_pids=()
wine_cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  for p in "${wine_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

wine_begin() {
  local name=$1
  build=$2
  shots=$3
  work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  trap wine_cleanup EXIT
  export WINEPREFIX=$work/prefix
  . "$build/wine-env.sh"
  # The installed client runs from its own folder alone: no SDK on its path.
  unset WINEPATH QT_PLUGIN_PATH
  # Qt Quick draws only the background under wine with Direct3D 11 or the software scene
  # graph; wine turns OpenGL into GLX.
  export QSG_RHI_BACKEND=opengl
  export DOVREK_LAN_BROADCAST=127.255.255.255
  # A GUI program on Windows logs to the debugger; the runs keep its log on stderr instead.
  export QT_FORCE_STDERR_LOGGING=1
  # A single-instance port of this run's own: other clients may run on this machine.
  DOVREK_INSTANCE_PORT=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
  export DOVREK_INSTANCE_PORT
  # The sign-in page would open in the host's browser: record it instead.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"

  local dfile=$work/display
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
  wine_pids+=($!)
  for _ in $(seq 200); do [ -s "$dfile" ] && break || sleep 0.05; done
  export DISPLAY=":$(head -n1 "$dfile")"
  openbox >/dev/null 2>&1 &
  wine_pids+=($!)
  trayer --edge bottom --align right --widthtype pixel --width 120 >/dev/null 2>&1 &
  wine_pids+=($!)

  local t0=$SECONDS
  "$WINE64" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
  echo "wine prefix ready in $((SECONDS - t0)) s"
  user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
  install_dir="$user_dir/AppData/Local/Programs/Dovrek"
}

wine_backend() {
  local server=$1
  shift
  "$server" --port 0 --data-dir "$work/server" --host-name localhost "$@" >"$work/ready" 2>"$work/server.log" &
  local pid=$!
  wine_pids+=($pid)
  for _ in $(seq 600); do
    grep -q '^ca=' "$work/ready" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
    sleep 0.1
  done
  # By name: curl 7.88 over Schannel matches a certificate's DNS names only, never an IP
  # address, and installers come through curl (the server is started with --host-name
  # localhost so that its file addresses name it the same way).
  API_URL="https://localhost:$(sed -n 's/^port=//p' "$work/ready")"
  CA_WIN="Z:$(sed -n 's/^ca=//p' "$work/ready")"
}

wine_client() {
  DOVREK_API_URL=$API_URL DOVREK_CA_FILE=$CA_WIN "$WINE64" "$install_dir/dovrek.exe" "$@"
}

# As a user's "Quit" would: the clients of this run's prefix end (the job of wine_client is a
# shell that waits for wine's process, not that process).
wine_end_client() {
  "$WINE64" taskkill /F /IM dovrek.exe >/dev/null 2>&1 || true
}

# Waits up to 120 s for the client started as job $client to end, fails unless it ends with 0,
# then waits for what it started: an installer runs on after the client has ended, and
# wineserver -w waits for every program.
wine_client_ends_with_0() {
  local code=0
  for _ in $(seq 600); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
  wait "$client" || code=$?
  echo "the client ended with $code"
  [ $code -eq 0 ] || fail "the client ended with $code"
  "$WINESERVER" -w
}

# The database once its integrity is checked: its schema version and each table's row count, a
# line each.
wine_db_state() {
  [ "$(sqlite3 "file:$1?mode=ro" 'PRAGMA integrity_check;')" = ok ] || { echo "integrity check failed"; return; }
  echo "user_version $(sqlite3 "file:$1?mode=ro" 'PRAGMA user_version;')"
  for t in $(sqlite3 "file:$1?mode=ro" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"); do
    echo "$t $(sqlite3 "file:$1?mode=ro" "SELECT count(*) FROM \"$t\";")"
  done
}
# Succeeds when the state $2 keeps every line of the state $1 (a table made since is no loss).
wine_db_kept() {
  [ -z "$(grep -vxFf <(printf '%s\n' "$2") <<<"$1")" ]
}

wine_shot() {
  import -window root "$shots/$1.png"
}

# Waits up to $2 seconds for the backend's log to show a line matching $1.
wine_wait_log() {
  for _ in $(seq $(($2 * 5))); do
    grep -qE "$1" "$work/server.log" && return 0
    sleep 0.2
  done
  echo "FAIL: the backend never saw: $1" >&2
  return 1
}

wine_reg() {
  "$WINE64" reg "$@" 2>/dev/null | tr -d '\r'
}

# Trusts the root certificate $1 (DER) as Windows keeps the roots a machine trusts (certutil
# -addstore Root, or a policy, puts them there): the certificate as a serialized store element
# (property 32, the encoded certificate) under its SHA-1 thumbprint in the machine's Root store.
wine_trust_root() {
  local thumb blob key
  thumb=$(openssl x509 -inform DER -in "$1" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
  blob=$(/usr/bin/python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read()
print((struct.pack("<III", 32, 1, len(d)) + d).hex())' "$1")
  key="HKLM\\Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\$thumb"
  "$WINE64" reg add "$key" /v Blob /t REG_BINARY /d "$blob" /f >/dev/null 2>&1 ||
    fail "the root could not be added to the machine's Root store"
}

# Prints "x y", the centre of the largest patch of colour $2 (within 3 %) in the picture $1,
# when it covers at least $3 pixels.
wine_patch_centre() {
  convert "$1" -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk -v min="$3" '/srgb\(255,255,255\)|gray\(255\)|white/ && $4 + 0 >= min + 0 {
        if ($4 + 0 > best) { best = $4 + 0; split($3, c, ","); x = int(c[1]); y = int(c[2]) } }
      END { if (best) print x, y }'
}

# Screenshots until a patch of colour $2 (at least $3 pixels) shows, for up to $4 seconds; the
# last screenshot is $1. Prints the patch's centre.
wine_wait_patch() {
  local at=
  for _ in $(seq $(($4 * 2))); do
    wine_shot "$1"
    at=$(wine_patch_centre "$shots/$1.png" "$2" "$3")
    [ -n "$at" ] && { echo "$at"; return 0; }
    sleep 0.5
  done
  return 1
}

# Ends the run with the reason, a screenshot and the ends of the client's and the backend's logs.
fail() {
  echo "FAIL: $*" >&2
  wine_shot 99-failure || true
  echo "--- client log"; grep -v GnuTLS "$work/client.log" 2>/dev/null | tail -n 10 || true
  tail -n 30 "$user_dir/AppData/Local/Dovrek/dovrek.log" 2>/dev/null || true
  echo "--- server log"; grep -v "^GET /assets" "$work/server.log" | tail -n 20 || true
  exit 1
}
# A step of the run, with the seconds since t0.
step() { echo "== $* ($((SECONDS - t0)) s)"; }
