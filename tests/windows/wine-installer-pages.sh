#!/usr/bin/env bash
# The installer and the uninstaller with their pages (no /SILENT) under wine64, driven by
# keyboard: this version installed silently and signed in; the next version's installer over
# the running client shows its name, version and publisher, offers a desktop shortcut (off),
# replaces the client (once it is closed) in the same folder under the one Uninstall entry and
# starts it again, still signed in, database and secure store as they were. A silent uninstall
# keeps the user's data; the uninstaller's pages with the box ticked remove it.
#
#   wine-installer-pages.sh <Windows build dir> <dovrek-devserver> <screenshot dir> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
build_dir=$1
version=$4
newer=$(find "$build_dir" -maxdepth 1 -name 'Dovrek-Setup-*.exe' | sed 's/.*Dovrek-Setup-\(.*\)\.exe$/\1/' |
  sort -V | tail -n1)
old_installer=$build_dir/Dovrek-Setup-$version.exe
new_installer=$build_dir/Dovrek-Setup-$newer.exe
if [ "$newer" = "$version" ] || [ ! -f "$old_installer" ] || [ ! -f "$new_installer" ]; then
  echo "SKIP: no newer installer (scripts/build-windows --version <newer> makes it)"
  exit 77
fi
wine_begin wine-installer-pages "$build_dir" "$3"
wine_backend "$2" --auto-approve --client-version "$version"
t0=$SECONDS
uninstall_root='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
installed_version() { wine_reg query "$uninstall_root\\Dovrek" /v DisplayVersion | sed -n 's/.*REG_SZ\s*//p'; }
data_dir=$user_dir/AppData/Local/Dovrek
db=$data_dir/dovrek.db
count() { grep -cE "$1" "$work/server.log" || true; }
# The client's entries in wine's Credential Manager, by name.
credentials() { wine_reg query 'HKCU\Software\Wine\Credential Manager' | sed -n 's/.*Credential Manager\\//p' | sort | paste -sd ' '; }
# Waits for the visible window titled $1, then screenshots it as $2 and presses the keys $3...
page() {
  local title=$1 shot=$2 w=
  shift 2
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1) && [ -n "$w" ] && break
    sleep 0.2
  done
  [ -n "$w" ] || fail "no window \"$title\""
  sleep 1.5
  xdotool windowactivate --sync "$w" 2>/dev/null || true
  wine_shot "$shot"
  [ $# -eq 0 ] || xdotool key --delay 300 "$@"
}
# Runs a program that ends when wine's last program has: the uninstaller hands over to a copy of
# itself and returns at once.
wine_wait() { "$WINE64" "$@"; "$WINESERVER" -w; }

step "silent install of $version; sign in"
wine_wait "$old_installer" /SILENT /NORESTART || fail "the installer failed"
wine_client >"$work/client.log" 2>&1 &
client=$!
wine_pids+=($client)
button=$(wine_wait_patch 01-sign-in '#F2F2F2' 5000 90) || fail "no sign-in button on screen"
xdotool mousemove $button click 1
wine_wait_log '^GET /friends 200' 90 || fail "the signed-in panel never asked for the friends"
sleep 2
creds=$(credentials)
echo "secure store: $creds"
[[ $creds == *access_token* ]] || fail "no access_token in the Credential Manager"
db_before=$(wine_db_state "$db")
[[ $db_before == user_version* ]] || fail "the database failed its integrity check"
echo "database: $(paste -sd ' ' <<<"$db_before")"

step "the pages of the $newer installer over the running client"
sign_ins=$(count '^POST /auth/google/start')
friends=$(count '^GET /friends 200')
DOVREK_API_URL=$API_URL DOVREK_CA_FILE=$CA_WIN "$WINE64" "$new_installer" >"$work/installer.log" 2>&1 &
installer=$!
wine_pids+=($installer)
page "Dovrek $newer Setup" 02-welcome Return
page "Dovrek $newer Setup" 03-components
# The desktop shortcut is offered and not chosen; Next, then Install on the folder page.
xdotool key --delay 300 Return
page "Dovrek $newer Setup" 04-folder Return
sleep 3
# The running client keeps its files until it is closed.
kill -0 "$client" 2>/dev/null || fail "the client ended before it was closed"
[ "$(installed_version)" = "$version" ] || fail "files replaced under the running client"
wine_end_client
wait "$client" 2>/dev/null || true
# The finish page, once the files are in: it shows the logo's dark panel, as the welcome page did.
wine_wait_patch 05-finish '#0F0F1B' 30000 300 >/dev/null || fail "no finish page"
page "Dovrek $newer Setup" 05-finish Return
# Finish again if a busy display lost the key.
for i in $(seq 240); do
  kill -0 "$installer" 2>/dev/null || break
  if [ $((i % 40)) -eq 0 ]; then
    w=$(xdotool search --onlyvisible --name "Dovrek $newer Setup" 2>/dev/null | head -n1 || true)
    [ -z "$w" ] || xdotool windowactivate --sync "$w" key Return 2>/dev/null || true
  fi
  sleep 0.5
done
wait "$installer" || fail "the installer failed"
echo "installed version: $(installed_version)"
[ "$(installed_version)" = "$newer" ] || fail "the installed version is $(installed_version)"
entries=$(wine_reg query "$uninstall_root" /s | grep -c 'DisplayName.*Dovrek' || true)
echo "Uninstall entries named Dovrek: $entries"
[ "$entries" = 1 ] || fail "$entries Uninstall entries"
[ ! -e "$user_dir/Desktop/Dovrek.lnk" ] || fail "a desktop shortcut nobody chose"
[ -f "$install_dir/data/fonts/NotoSans-Regular.ttf" ] || fail "the bundled face is not installed"

step "the finish page started $newer: still signed in, data as it was"
for _ in $(seq 450); do [ "$(count '^GET /friends 200')" -gt "$friends" ] && break; sleep 0.2; done
[ "$(count '^GET /friends 200')" -gt "$friends" ] || fail "$newer did not come up signed in"
[ "$(count '^POST /auth/google/start')" = "$sign_ins" ] || fail "$newer asked for a new sign-in"
sleep 2
wine_shot 06-after-update
"$WINESERVER" -k
db_after=$(wine_db_state "$db")
echo "database: $(paste -sd ' ' <<<"$db_after"); secure store: $(credentials)"
wine_db_kept "$db_before" "$db_after" || fail "the database lost rows in the update"
[ "$(credentials)" = "$creds" ] || fail "the secure store changed in the update"

step "silent uninstall keeps the data"
wine_wait "$install_dir/uninstall.exe" /SILENT || fail "the uninstaller failed"
[ ! -e "$install_dir/dovrek.exe" ] || fail "dovrek.exe is still there"
! wine_reg query "$uninstall_root\\Dovrek" | grep -q DisplayName || fail "the Uninstall entry is still there"
wine_db_kept "$db_before" "$(wine_db_state "$db")" || fail "the database went with a silent uninstall"
[ "$(credentials)" = "$creds" ] || fail "the secure store went with a silent uninstall"
echo "kept: $(ls "$data_dir" | paste -sd ' '); secure store: $(credentials)"

step "the uninstaller's pages with the box ticked"
wine_wait "$new_installer" /SILENT /NORESTART || fail "the reinstall failed"
"$WINE64" "$install_dir/uninstall.exe" &
wine_pids+=($!)
page "Dovrek $newer Uninstall" 07-uninstall-data space
page "Dovrek $newer Uninstall" 08-uninstall-data-ticked Return
page "Dovrek $newer Uninstall" 09-uninstall-confirm Return
# The data goes last; then the page offers Close.
for _ in $(seq 1500); do [ ! -e "$db" ] && break; sleep 0.2; done
page "Dovrek $newer Uninstall" 10-uninstall-done Return
timeout 120 "$WINESERVER" -w || fail "the uninstaller did not end"
[ ! -e "$install_dir/dovrek.exe" ] || fail "dovrek.exe is still there"
[ ! -e "$db" ] || fail "the database is still there"
left=$(ls -A "$data_dir" 2>/dev/null | paste -sd ' ' || true)
echo "left under %LOCALAPPDATA%\\Dovrek: ${left:-nothing}; secure store: $(credentials)"
[[ $(credentials) != *access_token* ]] || fail "the secure store still holds the tokens"
[ -z "$left" ] || fail "the data folder still holds $left"
step "passed"
