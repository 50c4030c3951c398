#!/usr/bin/env bash
# Installing a 256 MiB application from the development backend through the
# client's download manager, against curl downloading the same file alone.
# With --pair: two such applications installed together (downloads side by
# side, installers one at a time), against two curls run side by side.
#
#   bench/install/install.sh [BUILD_DIR] [--size-mib N] [--rounds N] [--pair]
#
# Every round times curl first and then the install, so both meet the same
# load. Prints key=value lines: each round, the medians, "checked_vs_curl="
# (the median over rounds of curl's time / the install's time from the press
# until its installer starts, the file downloaded and its SHA-256 checked;
# goal at least 0.95), "whole_vs_curl_installer=" (curl's time and the app's
# installer's alone on the same file / the whole install, a figure), last
# "speed_ratio=" (curl's time / the whole install's) and the install's peak
# memory growth (goal under 32 MiB).
# Each round also times the HTTP client's bare download of the file, the
# SHA-256 of it alone and the app's installer run alone on it, which
# separates the transfer's, the hash's and the installer's costs from the
# install's. Everything runs on
# 127.0.0.1 and is removed afterwards.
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

# An app's installer becomes a 256 MiB program: the test installer with
# padding after its end, which leaves it runnable. Sets app_id, url, want.
prepare() { # slug
  app_id=$(curl -s --cacert "$ca" -H "$auth" "$origin/apps/$1" | json id)
  url=$(curl -s --cacert "$ca" -H "$auth" "$origin/downloads/$app_id/url" | json url)
  local name file
  name=$(basename "${url%%\?*}")
  file="$work/data/files/installers/$app_id/$name"
  [ -f "$file" ] || { echo "no installer at $file" >&2; exit 1; }
  cp "$installer" "$file"
  head -c $((size_mib * 1024 * 1024 - $(stat -c %s "$installer"))) /dev/urandom >> "$file"
  want=$(sha256sum "$file" | cut -d' ' -f1)
}
if [ "$pair" = 1 ]; then
  prepare khuanli-plus
  pair_app="$app_id,khuanli-plus,$want" pair_url=$url pair_want=$want
  export pair_app pair_url pair_want
fi
slug=taska
prepare $slug
echo "size_mib=$size_mib"

# The client reads its token from the secure store: the rounds run in a
# private D-Bus session with its own keyring, as the tests use.
export DOVREK_API_URL="$origin" DOVREK_CA_FILE="$ca" DOVREK_INSTALLER_LOG="$work/installer.log"
export bench_curl_args="--cacert $ca" auth url want work bench app_id slug token rounds pair
"$root/tests/support/isolated.sh" --keyring -- "$here/rounds.sh" > "$work/bench.out" 2> "$work/bench.err" \
  || { cat "$work/bench.err" >&2; exit 1; }
cat "$work/bench.out"

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
field() { sed -n "s/^$1=.* $2=\([0-9.-]*\).*/\1/p" "$work/bench.out"; }
if [ "$pair" = 1 ]; then
  echo "curl_pair_median_seconds=$(field curl_pair_round seconds | median)"
  echo "pair_median_seconds=$(field pair_round seconds | median)"
  echo "pair_checked_median_seconds=$(field pair_round checked_seconds | median)"
  echo "installers_together=$(field pair_round installers_together | sort -g | tail -1)"
  # The median over rounds of the curls' time / the installs' time, and
  # the same until both were downloaded and checked.
  echo "checked_vs_curl=$(sed -n 's/^pair_ratio_round=.* checked=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
  echo "speed_ratio=$(sed -n 's/^pair_ratio_round=.* install=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
  exit 0
fi
curl_median=$(field curl_round seconds | median)
download_median=$(field download_round seconds | median)
hash_median=$(field hash_round seconds | median)
installer_median=$(field installer_round seconds | median)
install_median=$(field install_round seconds | median)
checked_median=$(field install_round checked_seconds | median)
peak=$(field install_round peak_growth_kib | sort -g | tail -1)
echo "curl_median_seconds=$curl_median"
echo "download_median_seconds=$download_median"
echo "hash_median_seconds=$hash_median"
echo "installer_alone_median_seconds=$installer_median"
echo "install_median_seconds=$install_median"
# Until the installer starts: the download with its digest, checked.
echo "checked_median_seconds=$checked_median"
echo "peak_growth_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
# The HTTP client's bare download against curl, and the install against it:
# what the transfer costs and what the install adds on top.
echo "download_vs_curl=$(sed -n 's/^ratio_round=.* download=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
echo "install_vs_download=$(awk -v d="$download_median" -v i="$install_median" 'BEGIN { printf "%.2f", d / i }')"
echo "checked_vs_curl=$(sed -n 's/^ratio_round=.* checked=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
echo "whole_vs_curl_installer=$(sed -n 's/^ratio_round=.* whole=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
echo "speed_ratio=$(sed -n 's/^ratio_round=.* install=\([0-9.]*\).*/\1/p' "$work/bench.out" | median)"
