#!/usr/bin/env bash
# Throughput of the development backend: a 256 MiB file over loopback HTTPS,
# downloaded by curl and by the client's own HTTP client (ApiClient) from the
# same server, with the server's resident memory at the start, at its peak and
# at the end. For scale, curl also fetches the file from OpenSSL's test server
# (openssl s_server -WWW) with the same certificate.
#
#   bench/devserver/throughput.sh [BUILD_DIR] [--size-mib N] [--rounds N]
#
# Prints key=value lines; the last is "ratio=" (client / curl, best round of
# each). Everything runs on 127.0.0.1 and is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/lib/devserver.sh"
bench_options "$@"
server="$build/devserver/dovrek-devserver"
client="$build/bench/devserver/devserver_download_bench"
for program in "$server" "$client"; do
  [ -x "$program" ] || { echo "missing $program: build dovrek-devserver and devserver_download_bench" >&2; exit 1; }
done

bench_workdir devserver-bench
start_devserver

# The file is laid where the server keeps chat uploads, which it serves as files.
id="up_$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
mkdir -p "$work/data/uploads/$id"
file="$work/data/uploads/$id/bench.bin"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$file"
want=$(sha256sum "$file" | cut -d' ' -f1)
url="$origin/files/uploads/$id/bench.bin"
token=$(curl -s --cacert "$ca" -H 'Content-Type: application/json' -d '{"userId":"bat@dovrek.test"}' "$origin/control/tokens" \
  | grep -o '"accessToken":"[^"]*"' | cut -d'"' -f4)

rss() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$pid/status"; }
best=0
# Times curl on $1 for every round, prints each round, leaves the best in $best.
time_curl() {
  local label=$1 address=$2 speed mib_s
  best=0
  for round in $(seq 1 "$rounds"); do
    speed=$(curl -s --cacert "$ca" -o "$work/curl.bin" -w '%{speed_download}' "$address")
    mib_s=$(awk -v b="$speed" 'BEGIN { printf "%.1f", b / 1048576 }')
    echo "${label}_round=$round mib_s=$mib_s"
    best=$(awk -v a="$best" -v b="$mib_s" 'BEGIN { print (b > a) ? b : a }')
  done
  [ "$(sha256sum "$work/curl.bin" | cut -d' ' -f1)" = "$want" ] || { echo "$label: the download differs from the file" >&2; exit 1; }
  rm -f "$work/curl.bin"
}

echo "size_mib=$size_mib"
echo "server_rss_start_kib=$(rss VmRSS)"
time_curl curl "$url"
best_curl=$best

# The client reads its token from the secure store: it runs in a private
# D-Bus session with its own keyring, as the tests do.
DOVREK_API_URL="$origin" DOVREK_CA_FILE="$ca" "$root/tests/support/isolated.sh" --keyring -- \
  "$client" --url "$url" --token "$token" --out "$work/client.bin" --rounds "$rounds" > "$work/client.out" 2> "$work/client.err" \
  || { cat "$work/client.err" >&2; exit 1; }
grep '^client_round=' "$work/client.out"
best_client=$(sed -n 's/.*mib_s=\([0-9.]*\).*/\1/p' "$work/client.out" | sort -g | tail -1)
[ "$(sha256sum "$work/client.bin" | cut -d' ' -f1)" = "$want" ] || { echo "client: the download differs from the file" >&2; exit 1; }
rm -f "$work/client.bin"
echo "server_rss_peak_kib=$(rss VmHWM)"
echo "server_rss_end_kib=$(rss VmRSS)"

if command -v openssl > /dev/null; then
  reference_port=$((port == 65535 ? port - 1 : port + 1))
  (cd "$work/data/uploads/$id" && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$reference_port" \
    -cert "$work/data/server.pem" -key "$work/data/server-key.pem") > /dev/null 2>&1 &
  pids+=("$!")
  sleep 1
  time_curl openssl_s_server "https://127.0.0.1:$reference_port/bench.bin"
  echo "openssl_s_server_best_mib_s=$best"
fi

echo "curl_best_mib_s=$best_curl"
echo "client_best_mib_s=$best_client"
echo "ratio=$(awk -v c="$best_client" -v k="$best_curl" 'BEGIN { printf "%.2f", c / k }')"
