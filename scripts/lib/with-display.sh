#!/usr/bin/env bash
# Starts a private Xvfb display (1920x1080) with openbox and a tray host, runs
# the command in it, and stops them all afterwards.
set -euo pipefail
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
pids=$!
trap 'kill $pids 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$dfile"' EXIT
for _ in $(seq 200); do
  [ -s "$dfile" ] && break || sleep 0.05
done
export DISPLAY=":$(head -n1 "$dfile")"
openbox >/dev/null 2>&1 &
pids="$pids $!"
# A tray host, so the client's tray icon exists as on a desktop.
trayer --edge bottom --align right --widthtype pixel --width 120 >/dev/null 2>&1 &
pids="$pids $!"
sleep 0.5
"$@"
