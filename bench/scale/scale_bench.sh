#!/usr/bin/env bash
# The client at real account sizes: the development backend seeded at 1x,
# 100x and 1,000x (--scale N: 10xN apps, 2xN friends, N friend requests, a
# conversation of 20xN messages; 1x is the seed with a conversation of 20),
# and per size, driven through the window (AT-SPI and xdotool):
#   - home and grid: "Open Store" pressed to the home page, and to the
#     grid's count; the main process's RSS after wheel-scrolling the whole
#     grid to its last app;
#   - contact panel: shell to the first friend row, CPU per refresh (the
#     whole process over five refreshes, idle included), bytes written to the
#     database per refresh (strace of the writes to its files; the friends do
#     not change, so the goal is 0);
#   - friends manager: RSS of the compact strip, with the manager shown, and
#     after leaving it; CPU per refresh of its lists while shown (the
#     panel's share, refreshing beside it at the same pace, taken off);
#   - chat window: process start to the newest message shown, and its RSS;
#   - update check: the span of one check of the installed apps (500, or
#     the whole catalogue when smaller) through the client's own service
#     (bench/scale/UpdateCheckBench.cpp).
# Each figure is printed with its growth from the smallest size. Each size
# runs in a throwaway home with its own display, keyring and accessibility
# bus, against its own backend on 127.0.0.1.
#
#   bench/scale/scale_bench.sh [build dir]         (default: build)
#   SCALES="1 100 1000"   the sizes
#   CLIENT=path           the client to measure (default: the build's)
#   ONE_BY_ONE=1          also time the update check one request at a time
#   REFRESH_MS=2000       the refresh interval of the panel and the manager
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
here="$root/bench/scale"

if [ "${SCALE_BENCH_ONE:-}" = "" ]; then
  ninja -C "$build" dovrek dovrek-devserver scale_update_bench >/dev/null
  assets=$(mktemp -d "${TMPDIR:-/tmp}/scale-bench-assets.XXXXXX")
  trap 'rm -rf "$assets"' EXIT
  results=()
  for n in ${SCALES:-1 100 1000}; do
    out="$assets/result-$n"
    SCALE_BENCH_ONE=$n SCALE_BENCH_ASSETS="$assets/pictures" \
      "$root/tests/support/isolated.sh" --keyring --display -- "$0" "$build" >"$out" 2>"$out.err" \
      || { echo "size ${n}x failed:" >&2; tail -n 30 "$out.err" >&2; cat "$out" >&2; exit 1; }
    results+=("$out")
    echo "== ${n}x"
    cat "$out"
  done
  # One table: a row per figure, a column per size, growth from the first.
  /usr/bin/python3 - "${results[@]}" <<'PY'
import sys
runs = []
for path in sys.argv[1:]:
    values = {}
    for line in open(path):
        if "=" in line:
            k, v = line.strip().split("=", 1)
            values[k] = v
    runs.append(values)
rows = [
    ("apps in the catalogue", "apps", 1, ""),
    ("friends / requests", "friends", 1, ""),
    ("home page", "home_s", 1000, "ms"),
    ("grid's count shown", "grid_s", 1000, "ms"),
    ("RSS, store shown", "store_kib", 1 / 1024, "MiB"),
    ("RSS, whole grid scrolled", "scrolled_kib", 1 / 1024, "MiB"),
    ("contact panel, first friend", "contacts_s", 1000, "ms"),
    ("CPU per contact refresh", "refresh_cpu_ms", 1, "ms"),
    ("CPU per manager refresh", "manager_refresh_cpu_ms", 1, "ms"),
    ("bytes written per refresh", "refresh_bytes", 1, "B"),
    ("RSS, compact strip", "compact_kib", 1 / 1024, "MiB"),
    ("friends manager shown", "manager_s", 1000, "ms"),
    ("RSS, friends manager", "manager_kib", 1 / 1024, "MiB"),
    ("  more than the strip", "manager_extra_kib", 1 / 1024, "MiB"),
    ("RSS, manager left", "left_kib", 1 / 1024, "MiB"),
    ("chat messages", "messages", 1, ""),
    ("chat window, newest shown", "chat_s", 1000, "ms"),
    ("RSS, chat window", "chat_kib", 1 / 1024, "MiB"),
    ("installed apps checked", "installed", 1, ""),
    ("update check, 4 at once", "span_ms", 1, "ms"),
    ("update check, 1 at a time", "span1_ms", 1, "ms"),
]
for r in runs:
    if "manager_kib" in r and "compact_kib" in r:
        r["manager_extra_kib"] = str(int(r["manager_kib"]) - int(r["compact_kib"]))
sizes = [r.get("scale", "?") + "x" for r in runs]
print("%-30s" % "figure" + "".join("%18s" % s for s in sizes))
for label, key, factor, unit in rows:
    if not any(key in r for r in runs):
        continue
    cells = []
    base = None
    for r in runs:
        if key not in r:
            cells.append("%18s" % "-")
            continue
        try:
            v = float(r[key]) * factor
        except ValueError:
            cells.append("%18s" % r[key])
            continue
        if base is None:
            base = v
            cells.append("%18s" % ("%.1f %s" % (v, unit)).strip())
        else:
            growth = ("x%.2f" % (v / base)) if base else "(0)"
            cells.append("%18s" % ("%.1f %s %s" % (v, unit, growth)).replace("  ", " "))
    print("%-30s" % label + "".join(cells))
# The largest size's figures that have goals, for bench/report.
last, first = runs[-1], runs[0]
print("largest scale=%s" % last.get("scale", "?"))
for key in ("manager_extra_kib", "refresh_bytes", "span_ms", "installed", "refresh_cpu_ms"):
    if key in last:
        print("largest %s=%s" % (key, last[key]))
for key in ("scrolled_kib", "manager_kib", "compact_kib", "chat_kib"):
    if key in last and key in first:
        print("largest %s_growth=%.2f" % (key, float(last[key]) / float(first[key])))
PY
  exit 0
fi

# One size, inside its own throwaway home, display and keyring.
n=$SCALE_BENCH_ONE
client=${CLIENT:-$build/src/app/dovrek}
refresh=${REFRESH_MS:-2000}
source "$root/tests/support/e2e_session.sh"
e2e_begin scale-bench "$(mktemp -d "${TMPDIR:-/tmp}/scale-bench-shots.XXXXXX")"
shots=$SHOTS
e2e_before_cleanup() { rm -rf "$shots"; }
e2e_backend "$build/devserver/dovrek-devserver" --auto-approve --control --scale "$n" --access-ttl 3600 \
  --assets-dir "$SCALE_BENCH_ASSETS"
base=$DOVREK_API_URL
control() { curl -sf --cacert "$DOVREK_CA_FILE" -H 'Content-Type: application/json' "$base/control/$1" ${2:+-d "$2"}; }
api() { curl -sf --cacert "$DOVREK_CA_FILE" -H "Authorization: Bearer $token" "$base$1"; }
json() { /usr/bin/python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

# A session of the signed-in user of its own, for the reads below.
session=$(curl -sf --cacert "$DOVREK_CA_FILE" -X POST -H "Content-Type: application/json" -d "{}" "$base/auth/google/start" | json 'd["sessionId"]')
token=$(curl -sf --cacert "$DOVREK_CA_FILE" "$base/auth/google/status/$session" | json 'd["accessToken"]')
apps=$(api "/apps?limit=1" | json 'd["total"]')
last_app=$(api "/apps?sort=createdAt&page=$(((apps + 39) / 40))&limit=40" | json 'd["items"][-1]["name"]')
friends=$(api "/friends" | json 'len(d)')
first_friend=$(api "/friends" | json 'd[0]["displayName"]')
requests=$(api "/friends/requests" | json 'len(d)')
if [ "$n" -eq 1 ]; then
  peer=$(control users | json 'next(u["id"] for u in d if u["email"]=="anu@dovrek.test")')
  me=$(control users | json 'd[0]["email"]')
  for i in $(seq 20); do
    control messages "{\"fromUserId\":\"anu@dovrek.test\",\"toUserId\":\"$me\",\"text\":\"Мессеж $i\"}" >/dev/null
  done
else
  peer=$(control users | json 'next(u["id"] for u in d if u["email"]=="scale-friend-1@scale.dovrek.test")')
fi
messages=$(api "/messages/$peer" | json 'len(d)')
newest=$(api "/messages/$peer" | json 'd[-1]["text"]')
peer_name=$(control users | json "next(u['displayName'] for u in d if u['id']=='$peer')")
echo "scale=$n"
echo "apps=$apps"
echo "friends=$friends/$requests"
echo "messages=$messages"

# The main window.
export DOVREK_TIMINGS="friendsPanelRefresh=$refresh,friendsScreenRefresh=$refresh"
e2e_client "$client"
SERVER_LOG="$work/server.log" FRIENDS=$friends REQUESTS=$requests APPS=$apps LAST_APP=$last_app \
  FIRST_FRIEND=$first_friend REFRESH_MS=$refresh \
  /usr/bin/python3 "$here/scale_drive.py" || { e2e_client_log 30 >&2; exit 1; }
kill "$CLIENT_PID"
wait "$CLIENT_PID" 2>/dev/null || true
unset DOVREK_TIMINGS

# A chat window with the long conversation: start to the newest message.
start=$(date +%s.%N)
"$client" --chat "$peer" "$peer_name" >"$work/chat.log" 2>&1 &
chat=$!
e2e_track $chat
ROOT=$root /usr/bin/python3 - "$chat" "$newest" <<'PY' || { tail -n 20 "$work/chat.log" >&2; exit 1; }
import os, sys
sys.path.insert(0, os.path.join(os.environ["ROOT"], "tests", "support"))
from atspi_driver import find
find(sys.argv[2], pid=int(sys.argv[1]), timeout=120)
PY
echo "chat_s=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')"
sleep 3
echo "chat_kib=$(awk '/^Rss:/ {print $2}' /proc/$chat/smaps_rollup)"
kill $chat
wait $chat 2>/dev/null || true

# The installed-app update check.
update() {
  DOVREK_UPDATE_CHECKS_AT_ONCE=$1 "$build/bench/scale/scale_update_bench" --token "$token" \
    --db "$work/installed-$1.db" --apps 500
}
result=$(update 4)
echo "installed=$(sed -n 's/.*installed=\([0-9]*\).*/\1/p' <<<"$result")"
echo "span_ms=$(sed -n 's/.*span_ms=\([0-9]*\).*/\1/p' <<<"$result")"
echo "update_check=$result"
if [ "${ONE_BY_ONE:-0}" = 1 ]; then
  echo "span1_ms=$(update 1 | sed -n 's/.*span_ms=\([0-9]*\).*/\1/p')"
fi
