#!/usr/bin/env bash
# The Windows build's start under wine64 (a figure, no goal yet): seconds from
# starting the installed dovrek.exe to the first frame of its sign-in
# screen, median of several starts in a fresh prefix on a private display
# (OpenGL through wine's GLX, llvmpipe on this machine), next to wine's own
# start of an empty program. The first start, which fills wine's and Mesa's
# caches, is left out. Prints key=value lines.
#
#   bench/windows/first_frame.sh [Windows build dir] [dovrek-devserver] [--rounds N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
winbuild=$(cd "${1:-$root/build-windows}" && pwd)
server=${2:-$root/build/devserver/dovrek-devserver}
rounds=5
[ "${3:-}" = "--rounds" ] && rounds=${4:?--rounds needs a value}
version=$(sed -n 's/^DOVREK_VERSION_BUILT:INTERNAL=//p' "$winbuild/CMakeCache.txt")
installer=$winbuild/Dovrek-Setup-$version.exe
[ -f "$installer" ] || { echo "no $installer (scripts/build-windows)" >&2; exit 1; }
. "$root/tests/windows/wine-session.sh"
wine_begin wine-first-frame "$winbuild" "$(mktemp -d)"
# No screenshots are taken: the folder wine_begin wants goes, and any shot lands in the work folder.
rmdir "$shots"
shots=$work
wine_backend "$server"
"$WINE64" "$installer" /SILENT /NORESTART || { echo "the installer failed" >&2; exit 1; }
# Wine passes no QT_* variable on: the rules go in Qt's per-user logging file.
mkdir -p "$user_dir/AppData/Local/QtProject"
printf '[Rules]\ndovrek.startup.info=true\n' >"$user_dir/AppData/Local/QtProject/qtlogging.ini"

now() { date +%s.%N; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The client's log file (wine does not pass its stderr logging on); its lines
# begin with their UTC time, which dates the frame itself.
client_log="$user_dir/AppData/Local/Dovrek/dovrek.log"

# Prints the seconds from start to the sign-in screen's first frame.
start_once() {
  local started seen=0 line= pid
  [ -f "$client_log" ] && seen=$(grep -c "first frame: sign-in" "$client_log" || true)
  started=$(now)
  wine_client >"$work/start.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    line=$(grep "first frame: sign-in" "$client_log" 2>/dev/null | sed -n "$((seen + 1))p" || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  # Ended inside this run's own prefix only (taskkill asks the prefix's
  # wineserver), never by a name matched across the machine; the job ends
  # with the program.
  wine_end_client
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  [ -n "$line" ] || { echo "no first frame:" >&2; tail -n 20 "$client_log" "$work/start.log" >&2; exit 1; }
  local shown
  shown=$(date -d "$(cut -d' ' -f1 <<<"$line")" +%s.%N)
  awk -v a="$started" -v b="$shown" 'BEGIN { printf "%.3f\n", b - a }'
}

start_once >/dev/null
: >"$work/client" ; : >"$work/empty"
for round in $(seq "$rounds"); do
  t=$(start_once)
  echo "$t" >>"$work/client"
  started=$(now)
  "$WINE64" cmd /c exit >/dev/null 2>&1
  e=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }')
  echo "$e" >>"$work/empty"
  echo "round=$round first_frame_seconds=$t empty_program_seconds=$e"
done
echo "first_frame_median_seconds=$(median <"$work/client")"
echo "empty_program_median_seconds=$(median <"$work/empty")"
