#!/usr/bin/env bash
# Start-up time and memory of the client against a minimal Qt Quick window
# started the same way (same display, same environment) and drawn with the
# same scene graph (the one the client picks on this machine: the software one
# where only a software rasterizer draws), in one run:
#   - time from process start to the first frame of the sign-in screen and of
#     the compact shell (with a signed-in user), as ratios to the minimal
#     window's first frame (goals: within 1.5x and 1.8x);
#   - resident memory in compact mode and with the home page loaded, as
#     ratios to the minimal window's (goals: within 1.4x and 1.8x).
# The minimal window also runs on the other scene graph (Qt's default where
# the client draws in software), for a figure without a goal.
# Runs on a private Xvfb display with openbox and a private keyring, against
# the development backend.
#
#   bench/store/startup_bench.sh [build dir]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
. "$root/bench/lib/window_bench.sh"
window_bench_begin "$0"

: >"$work/minimal"; : >"$work/minimal-other"; : >"$work/signin"
for _ in $(seq "$runs"); do
  run minimal 1.5 "$build/bench/store/bench_minimal_window" >>"$work/minimal"
  minimal_sg=$(scene_graph_in "$work/log")
  run_minimal_other 1.5 >>"$work/minimal-other"
  run sign-in 1.5 "$build/src/app/dovrek" >>"$work/signin"
done
scene_graph=$(scene_graph_in "$work/log")

sign_in_once

: >"$work/shell"; : >"$work/home"
for _ in $(seq "$runs"); do
  # The baseline runs between the client's runs here too, so the load the
  # machine happens to have falls on both alike.
  run minimal 1.5 "$build/bench/store/bench_minimal_window" >>"$work/minimal"
  launched=$EPOCHREALTIME
  "$build/src/app/dovrek" >"$work/log" 2>&1 &
  pid=$!
  t=$(first_frame "$work/log" shell "$launched")
  sleep 2
  echo "$t $(rss_kib $pid)" >>"$work/shell"
  # "Open Store" on the compact strip's action bar, then let the page load.
  xdotool mousemove 1700 60 click 1
  sleep 5
  rss_kib $pid >>"$work/home"
  kill $pid; wait $pid 2>/dev/null || true
done

min_t=$(cut -d' ' -f1 "$work/minimal" | median); min_r=$(cut -d' ' -f2 "$work/minimal" | median)
ot_t=$(cut -d' ' -f1 "$work/minimal-other" | median); ot_r=$(cut -d' ' -f2 "$work/minimal-other" | median)
sig_t=$(cut -d' ' -f1 "$work/signin" | median)
sh_t=$(cut -d' ' -f1 "$work/shell" | median); sh_r=$(cut -d' ' -f2 "$work/shell" | median)
home_r=$(median <"$work/home")
echo "runs: $runs of each client start, $((2 * runs)) of the minimal window between them (medians)"
printf "minimal window:       first frame %6.0f ms   RSS %6.1f MiB\n" "$(ms $min_t)" "$(mib $min_r)"
printf "minimal, other SG:    first frame %6.0f ms   RSS %6.1f MiB\n" "$(ms $ot_t)" "$(mib $ot_r)"
echo "client's scene graph: ${scene_graph:-not logged}; minimal window's: ${minimal_sg:-not logged}"
echo "against the minimal window on the other scene graph: sign-in $(ratio $sig_t $ot_t)," \
  "shell $(ratio $sh_t $ot_t), compact RSS $(ratio $sh_r $ot_r), home RSS $(ratio $home_r $ot_r)"
printf "sign-in screen:       first frame %6.0f ms   ratio %s (goal <= 1.5)\n" "$(ms $sig_t)" "$(ratio $sig_t $min_t)"
printf "compact shell:        first frame %6.0f ms   ratio %s (goal <= 1.8)\n" "$(ms $sh_t)" "$(ratio $sh_t $min_t)"
printf "compact mode:         RSS %6.1f MiB   ratio %s (goal <= 1.4)\n" "$(mib $sh_r)" "$(ratio $sh_r $min_r)"
printf "home page loaded:     RSS %6.1f MiB   ratio %s (goal <= 1.8)\n" "$(mib $home_r)" "$(ratio $home_r $min_r)"
