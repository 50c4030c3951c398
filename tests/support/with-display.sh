#!/usr/bin/env bash
# Starts a private Xvfb display (1920x1080) with openbox, runs the command in it,
# and stops both afterwards.
set -euo pipefail
for n in $(seq 90 190); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }
done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
wmpid=""
trap 'kill $wmpid $xpid 2>/dev/null || true; wait 2>/dev/null || true' EXIT
export DISPLAY=":$disp"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break || sleep 0.05
done
openbox >/dev/null 2>&1 &
wmpid=$!
sleep 0.3
"$@"
