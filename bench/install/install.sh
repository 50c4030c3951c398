#!/usr/bin/env bash
# Installing a 256 MiB application from the development backend through the
# client's download manager, against curl downloading the same file alone.
#
#   bench/install/install.sh [BUILD_DIR] [--size-mib N] [--rounds N]
#
# Prints key=value lines; last the best round of each as "speed_ratio=" (curl's
# time / the install's time; goal at least 0.9) and the install's peak memory
# growth (goal under 32 MiB). Each round also times the HTTP client's bare
# download of the file, which separates the transfer's cost from the install's. Everything runs on 127.0.0.1 and is removed
# afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/lib/devserver.sh"
bench_options "$@"
installer="$build/devserver/dovrek-test-installer"
bench="$build/bench/install/install_bench"
for program in "$build/devserver/dovrek-devserver" "$installer" "$bench"; do
  [ -x "$program" ] || { echo "missing $program: build install_bench first" >&2; exit 1; }
done

bench_workdir install-bench
start_devserver
json() { python3 -c "import json,sys; print(json.load(sys.stdin)[sys.argv[1]])" "$1"; }

token=$(curl -s --cacert "$ca" -H 'Content-Type: application/json' -d '{"userId":"bat@dovrek.test"}' \
  "$origin/control/tokens" | json accessToken)
auth="Authorization: Bearer $token"
slug=taska
app_id=$(curl -s --cacert "$ca" -H "$auth" "$origin/apps/$slug" | json id)
url=$(curl -s --cacert "$ca" -H "$auth" "$origin/downloads/$app_id/url" | json url)
name=$(basename "${url%%\?*}")

# The app's installer becomes a 256 MiB program: the test installer with
# padding after its end, which leaves it runnable.
file="$work/data/files/installers/$app_id/$name"
[ -f "$file" ] || { echo "no installer at $file" >&2; exit 1; }
cp "$installer" "$file"
head -c $((size_mib * 1024 * 1024 - $(stat -c %s "$installer"))) /dev/urandom >> "$file"
want=$(sha256sum "$file" | cut -d' ' -f1)
echo "size_mib=$size_mib"

best_curl=""
for round in $(seq 1 "$rounds"); do
  seconds=$(curl -s --cacert "$ca" -H "$auth" -o "$work/curl.bin" -w '%{time_total}' "$url")
  echo "curl_round=$round seconds=$seconds"
  best_curl=$(awk -v a="$best_curl" -v b="$seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
[ "$(sha256sum "$work/curl.bin" | cut -d' ' -f1)" = "$want" ] || { echo "curl download differs" >&2; exit 1; }
rm -f "$work/curl.bin"

# The client reads its token from the secure store: a private D-Bus session
# with its own keyring, as the tests use.
DOVREK_API_URL="$origin" DOVREK_CA_FILE="$ca" DOVREK_INSTALLER_LOG="$work/installer.log" \
  "$root/tests/support/isolated.sh" --keyring -- \
  "$bench" --app-id "$app_id" --slug "$slug" --checksum "$want" --token "$token" \
  --rounds "$rounds" --installer-log "$work/installer.log" > "$work/bench.out" 2> "$work/bench.err" \
  || { cat "$work/bench.err" >&2; exit 1; }
cat "$work/bench.out"
best_install=$(sed -n 's/^install_round=.*seconds=\([0-9.]*\).*/\1/p' "$work/bench.out" | sort -g | head -1)
best_download=$(sed -n 's/^download_round=.*seconds=\([0-9.]*\).*/\1/p' "$work/bench.out" | sort -g | head -1)
peak=$(sed -n 's/.*peak_growth_kib=\([0-9-]*\).*/\1/p' "$work/bench.out" | sort -g | tail -1)
[ "$(wc -l < "$work/installer.log")" -eq "$rounds" ] || { echo "the installer did not run every round" >&2; exit 1; }

echo "curl_best_seconds=$best_curl"
echo "download_best_seconds=$best_download"
echo "install_best_seconds=$best_install"
echo "peak_growth_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
# The HTTP client's bare download against curl, and the install against it:
# what the transfer costs and what the install adds on top.
echo "download_vs_curl=$(awk -v c="$best_curl" -v d="$best_download" 'BEGIN { printf "%.2f", c / d }')"
echo "install_vs_download=$(awk -v d="$best_download" -v i="$best_install" 'BEGIN { printf "%.2f", d / i }')"
echo "speed_ratio=$(awk -v c="$best_curl" -v i="$best_install" 'BEGIN { printf "%.2f", c / i }')"
