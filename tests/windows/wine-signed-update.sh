#!/usr/bin/env bash
# The signed self-update end to end under wine64. The run's throwaway root is trusted in the
# prefix as a machine's roots are; the client of this version, signed by publisher A, is
# installed from its signed installer and signed in. "Update Now" on the next version is then
# refused, with the failure's message on screen, for the installer signed by publisher B, for
# the unsigned one and for A's installer with one byte changed after signing: each time the
# installed client stays as it was and keeps working. A's own installer of the next version is
# taken: the client ends with 0, the installed version is the new one, signed by A, and the
# user is still signed in with the database intact. `osslsigncode verify` passes on every
# signed file shipped and installed.
#
#   wine-signed-update.sh <Windows build dir> <dovrek-devserver> <screenshot dir> <version>
#
# The signed builds come from scripts/test: <build>/release/a and /b (scripts/build-windows
# --sign --dest), the root in <build>/release/keys; the unsigned next version is the build's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
build_dir=$1
version=$4
release=$build_dir/release
newer=$(find "$release/a" -maxdepth 1 -name 'Dovrek-Setup-*.exe' 2>/dev/null |
  sed 's/.*Dovrek-Setup-\(.*\)\.exe$/\1/' | sort -V | tail -n1)
old_installer=$release/a/Dovrek-Setup-$version.exe
a_installer=$release/a/Dovrek-Setup-$newer.exe
b_installer=$release/b/Dovrek-Setup-$newer.exe
unsigned_installer=$build_dir/Dovrek-Setup-$newer.exe
ca=$release/keys/ca.pem
for f in "$old_installer" "$a_installer" "$b_installer" "$unsigned_installer" "$ca"; do
  if [ -z "$newer" ] || [ "$newer" = "$version" ] || [ ! -f "$f" ]; then
    echo "SKIP: no signed builds (scripts/test makes them): ${f:-$release/a}"
    exit 77
  fi
done
wine_begin wine-signed-update "$build_dir" "$3"
t0=$SECONDS
offered=$work/offered.exe
cp "$unsigned_installer" "$offered"
wine_backend "$2" --auto-approve --control --client-version "$version" --client-installer "$offered"
server_ca=$(sed -n 's/^ca=//p' "$work/ready")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrek'
installed_version() { wine_reg query "$uninstall_key" /v DisplayVersion | sed -n 's/.*REG_SZ\s*//p'; }
# The signature's signer and verdict, as osslsigncode reports them; fails unless it verifies.
verify() {
  local report
  report=$(osslsigncode verify -CAfile "$ca" -in "$1" 2>&1) || { echo "$report" | tail -n 5; return 1; }
  echo "osslsigncode verify $2: $(grep -E '^\s*(Subject|Signature verification):' <<<"$report" | sed -n '1p;$p' | sed 's/^\s*//' | paste -sd ' ')"
}
# Waits up to $3 seconds until the backend's log has at least $2 lines matching $1.
wait_count() {
  for _ in $(seq $(($3 * 5))); do
    [ "$(grep -cE "$1" "$work/server.log" || true)" -ge "$2" ] && return 0
    sleep 0.2
  done
  echo "FAIL: the backend saw fewer than $2 of: $1" >&2
  return 1
}
count() { grep -cE "$1" "$work/server.log" || true; }
# The offer of the next version, with $1 as its installer (the backend serves a copy and its digest).
offer() {
  cp "$1" "$offered"
  curl -sf --cacert "$server_ca" -H 'Content-Type: application/json' \
    -d "{\"version\": \"$newer\"}" "$API_URL/control/client-version" >/dev/null || fail "the offer failed"
}
# The friends list, asked again every 2 s by a signed-in client: proof that it works.
export DOVREK_TIMINGS=startupCheckDelay=500,friendsPanelRefresh=2000
start_client() {
  wine_client >>"$work/client.log" 2>&1 &
  client=$!
  wine_pids+=($client)
}
end_client() {
  wine_end_client
  wait "$client" 2>/dev/null || true
  "$WINESERVER" -w
}
db=$user_dir/AppData/Local/Dovrek/dovrek.db
# Clicks "Update Now": the accent-coloured button of the update dialog.
press_update_now() {
  local at
  # The pointer away from where the button shows: hovered, it takes another colour.
  xdotool mousemove 10 10
  at=$(wine_wait_patch "$1" '#6366F1' 3000 60 || wine_wait_patch "$1" '#4F46E5' 3000 10) || fail "no update dialog"
  xdotool mousemove $at click 1
}

step "the files as shipped"
for f in "$old_installer" "$a_installer" "$b_installer"; do
  verify "$f" "${f#"$release/"}" || fail "$f does not verify"
done
tampered=$work/Dovrek-Setup-$newer-tampered.exe
cp "$a_installer" "$tampered"
# One byte in the middle of the signed data (the compressed files) is changed.
offset=$(($(stat -c %s "$tampered") / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$tampered" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
! verify "$tampered" "the tampered copy" >/dev/null || fail "the tampered installer still verifies"
echo "osslsigncode verify the tampered copy: refused (byte $offset changed)"

step "the test root trusted in the prefix; install the signed $version"
wine_trust_root "$release/keys/ca.der"
"$WINE64" "$old_installer" /SILENT /NORESTART || fail "the installer failed"
[ "$(installed_version)" = "$version" ] || fail "installed version $(installed_version), not $version"
for f in dovrek.exe uninstall.exe; do
  verify "$install_dir/$f" "installed $f" || fail "the installed $f does not verify"
done
old_sum=$(sha256sum <"$install_dir/dovrek.exe")

step "sign in"
start_client
button=$(wine_wait_patch 01-sign-in '#F2F2F2' 5000 90) || fail "no sign-in button on screen"
xdotool mousemove $button click 1
wine_wait_log '^GET /friends 200' 90 || fail "the signed-in panel never asked for the friends"
sleep 1
wine_shot 02-signed-in
end_client
db_before=$(wine_db_state "$db")
[[ $db_before == user_version* ]] || fail "the database failed its integrity check"
echo "database: $(paste -sd ' ' <<<"$db_before")"

n=3
refused() {
  local name=$1 installer=$2 checks downloads friends at
  step "refused: $name"
  offer "$installer"
  checks=$(count '^GET /client/version 200')
  downloads=$(count '^GET /files/client/[^ ]* 200')
  start_client
  wait_count '^GET /client/version 200' $((checks + 1)) 90 || fail "no update check"
  press_update_now "0$n-$name-dialog"
  wait_count '^GET /files/client/[^ ]* 200' $((downloads + 1)) 90 || fail "the installer was not downloaded"
  # "Update failed: " and the refusal, on the message bar's red.
  at=$(wine_wait_patch "0$n-$name-refused" '#EF4444' 1500 30) || fail "no refusal on screen"
  echo "the refusal shows at $at"
  friends=$(count '^GET /friends 200')
  wait_count '^GET /friends 200' $((friends + 1)) 30 || fail "the client stopped working after the refusal"
  kill -0 "$client" 2>/dev/null || fail "the client ended"
  [ "$(installed_version)" = "$version" ] || fail "the installed version became $(installed_version)"
  [ "$(sha256sum <"$install_dir/dovrek.exe")" = "$old_sum" ] || fail "dovrek.exe was replaced"
  echo "refused; the installed client is still $version and keeps working"
  end_client
  n=$((n + 1))
}
refused other-publisher "$b_installer"
refused unsigned "$unsigned_installer"
refused tampered "$tampered"

step "taken: publisher A's $newer"
offer "$a_installer"
checks=$(count '^GET /client/version 200')
start_client
wait_count '^GET /client/version 200' $((checks + 1)) 90 || fail "no update check"
press_update_now 06-update-dialog
wine_client_ends_with_0
echo "installed version: $(installed_version)"
[ "$(installed_version)" = "$newer" ] || fail "the installed version is $(installed_version), not $newer"
[ "$(sha256sum <"$install_dir/dovrek.exe")" = "$(sha256sum <"$release/a/Dovrek-$newer/dovrek.exe")" ] ||
  fail "dovrek.exe is not publisher A's $newer"
verify "$install_dir/dovrek.exe" "installed dovrek.exe $newer" || fail "the new dovrek.exe does not verify"
db_after=$(wine_db_state "$db")
echo "database after the update: $(paste -sd ' ' <<<"$db_after")"
wine_db_kept "$db_before" "$db_after" || fail "the database lost rows in the update"

step "$newer starts signed in"
sign_ins=$(count '^POST /auth/google/start')
friends=$(count '^GET /friends 200')
start_client
wait_count '^GET /friends 200' $((friends + 1)) 90 || fail "$newer is not signed in"
[ "$(count '^POST /auth/google/start')" = "$sign_ins" ] || fail "$newer asked for a new sign-in"
sleep 1
wine_shot 07-after-update
end_client
step "passed"
