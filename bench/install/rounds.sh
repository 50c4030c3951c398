#!/usr/bin/env bash
# The rounds of install.sh, run inside its private keyring session: curl, then
# the client's bare download and install of the same file, round after round
# (with pair=1: two curls side by side, then the two installs together).
# Reads its settings from the environment install.sh exports.
set -euo pipefail
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# A curl download's file is its digest, or the round fails.
check() { # file digest
  [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ] || { echo "curl download differs" >&2; exit 1; }
  rm -f "$1"
}
if [ "$pair" = 1 ]; then
  # Two curls side by side, timed from the start of both to the end of the
  # later; then the two installs together.
  for round in $(seq 1 "$rounds"); do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086 # the options are words
    curl -s $bench_curl_args -H "$auth" -o "$work/curl-1.bin" "$url" & first=$!
    # shellcheck disable=SC2086
    curl -s $bench_curl_args -H "$auth" -o "$work/curl-2.bin" "$pair_url" & second=$!
    wait $first; wait $second
    curl_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    check "$work/curl-1.bin" "$want"
    check "$work/curl-2.bin" "$pair_want"
    echo "curl_pair_round=$round seconds=$curl_s"
    out=$("$bench" --app-id "$app_id" --slug "$slug" --checksum "$want" --pair "$pair_app" \
      --token "$token" --rounds 1 --installer-log "$DOVREK_INSTALLER_LOG")
    echo "$out" | sed "s/_round=1 /_round=$round /"
    [ "$(wc -l < "$DOVREK_INSTALLER_LOG")" -ge $((2 * round)) ] || { echo "the installers did not run in round $round" >&2; exit 1; }
    install_s=$(echo "$out" | sed -n 's/^pair_round=.* seconds=\([0-9.]*\).*/\1/p')
    checked_s=$(echo "$out" | sed -n 's/^pair_round=.* checked_seconds=\([0-9.]*\).*/\1/p')
    echo "pair_ratio_round=$round install=$(ratio "$curl_s" "$install_s") checked=$(ratio "$curl_s" "$checked_s")"
  done
  exit 0
fi
for round in $(seq 1 "$rounds"); do
  # shellcheck disable=SC2086 # the options are words
  curl_s=$(curl -s $bench_curl_args -H "$auth" -o "$work/curl.bin" -w '%{time_total}' "$url")
  check "$work/curl.bin" "$want"
  echo "curl_round=$round seconds=$curl_s"
  out=$("$bench" --app-id "$app_id" --slug "$slug" --checksum "$want" --token "$token" \
    --rounds 1 --installer-log "$DOVREK_INSTALLER_LOG")
  echo "$out" | sed "s/_round=1 /_round=$round /"
  # The installer copies itself into the install folder: the next round
  # starts once it is done, so it does not compete with curl.
  for _ in $(seq 1 1200); do
    [ "$(wc -l < "$DOVREK_INSTALLER_LOG" 2>/dev/null || echo 0)" -ge "$round" ] && break
    sleep 0.1
  done
  [ "$(wc -l < "$DOVREK_INSTALLER_LOG")" -ge "$round" ] || { echo "the installer did not run in round $round" >&2; exit 1; }
  download_s=$(echo "$out" | sed -n 's/^download_round=.* seconds=\([0-9.]*\).*/\1/p')
  install_s=$(echo "$out" | sed -n 's/^install_round=.* seconds=\([0-9.]*\).*/\1/p')
  checked_s=$(echo "$out" | sed -n 's/^install_round=.* checked_seconds=\([0-9.]*\).*/\1/p')
  installer_s=$(echo "$out" | sed -n 's/^installer_round=.* seconds=\([0-9.]*\).*/\1/p')
  echo "ratio_round=$round download=$(ratio "$curl_s" "$download_s") install=$(ratio "$curl_s" "$install_s")" \
    "checked=$(ratio "$curl_s" "$checked_s")" \
    "whole=$(ratio "$(awk -v a="$curl_s" -v b="$installer_s" 'BEGIN { print a + b }')" "$install_s")"
done
