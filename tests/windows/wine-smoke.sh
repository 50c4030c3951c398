#!/usr/bin/env bash
# The Windows client end to end under wine64 and Xvfb, against the development backend of the
# Linux build: the installer installs silently, the installed client shows its sign-in window,
# signs in through the backend's automatic approval and receives the store's catalogue; then,
# from outside the client: the tokens are in wine's Credential Manager and in no file, the
# database passes SQLite's integrity check, the Run key names the installed program, and a
# second start ends with 0. Screenshots go to the screenshot dir.
#
#   wine-smoke.sh <Windows build dir> <dovrek-devserver> <screenshot dir> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
wine_begin wine-smoke "$1" "$3"
wine_backend "$2" --auto-approve

t0=$SECONDS
version=$4
installer=$build/Dovrek-Setup-$version.exe
[ -f "$installer" ] || fail "no installer $installer (scripts/build-windows makes it)"

step "silent install of $(basename "$installer")"
"$WINE64" "$installer" /SILENT /NORESTART || fail "the installer failed with $?"
[ -f "$install_dir/dovrek.exe" ] && [ -f "$install_dir/uninstall.exe" ] || fail "nothing installed in $install_dir"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrek'
wine_reg query "$uninstall_key" | grep -q "DisplayVersion.*$version" || fail "no uninstall entry for $version"
for v in DisplayName Publisher EstimatedSize UninstallString; do
  wine_reg query "$uninstall_key" /v "$v" | grep -q "$v" || fail "the uninstall entry has no $v"
done
[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Dovrek.lnk" ] || fail "no Start-menu shortcut"
echo "installed: $(du -sh "$install_dir" | cut -f1) in $install_dir"

step "first start"
wine_client >"$work/client.log" 2>&1 &
client=$!
wine_pids+=($client)
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Dovrek$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  kill -0 $client 2>/dev/null || fail "the client ended at start"
  sleep 0.2
done
[ -n "$window" ] || fail "no window titled Dovrek"
echo "window title: $(xdotool getwindowname "$window")"
# The sign-in screen: its light grey Google button (#F2F2F2) is the largest patch of that colour.
button=$(wine_wait_patch 01-sign-in '#F2F2F2' 5000 60) || fail "no sign-in button on screen"
colours=$(convert "$shots/01-sign-in.png" -format %k info:)
echo "sign-in screenshot: $colours colours"
[ "$colours" -gt 50 ] || fail "the window is blank ($colours colours)"
xdotool mousemove $button click 1

step "sign-in with automatic approval"
wine_wait_log '^POST /auth/google/start 200' 60 || fail "sign-in never started"
# Signed in, the client shows its compact contact panel, which asks for the friends.
wine_wait_log '^GET /friends 200' 90 || fail "the signed-in panel never asked for the friends"
sleep 2
wine_shot 02-signed-in
step "the store"
# "Open Store" is the panel's first row, under its title bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 80)) $((Y + 60)) click 1
wine_wait_log '^GET /apps[^ ]* 200' 90 || fail "no catalogue request with the bearer"
sleep 5
wine_shot 03-store
echo "backend saw: $(grep -cE '^GET /(apps|categories)' "$work/server.log") catalogue requests, all answered 200 (the bearer was accepted):"
grep -E '^GET /(apps|categories)' "$work/server.log" | sort | uniq -c | head -n 8
! grep -E '^GET /(apps|categories)[^ ]* 401' "$work/server.log" || fail "a catalogue request was refused"

step "the tokens are in wine's Credential Manager, in no file"
creds=$(wine_reg query 'HKCU\Software\Wine\Credential Manager' /s || true)
for key in access_token refresh_token; do
  echo "$creds" | grep -q "$key" || { echo "$creds" | head -n 20; fail "no $key in the Credential Manager"; }
done
if grep -rlE 'dv[ar]_[A-Za-z0-9_-]{16}' "$WINEPREFIX" "$work/client.log" 2>/dev/null; then
  fail "a token is stored in the clear"
fi

step "the database"
db=$user_dir/AppData/Local/Dovrek/dovrek.db
for _ in $(seq 150); do [ -s "$db" ] && break; sleep 0.2; done
[ -s "$db" ] || fail "no database under %LOCALAPPDATA%\\Dovrek"
result=$(sqlite3 "file:$db?mode=ro" 'PRAGMA integrity_check;')
echo "%LOCALAPPDATA%\\Dovrek\\dovrek.db: integrity_check $result"
[ "$result" = ok ] || fail "the database failed its integrity check"

step "the Run key"
run=$(wine_reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Dovrek)
echo "$run" | grep Dovrek
echo "$run" | grep -qi 'AppData\\Local\\Programs\\Dovrek\\dovrek.exe' || fail "the Run key does not name the installed program"

step "second start"
set +e
timeout 60 env DOVREK_API_URL=$API_URL DOVREK_CA_FILE=$CA_WIN "$WINE64" "$install_dir/dovrek.exe" >"$work/second.log" 2>&1
second=$?
set -e
echo "second start exited with $second"
[ $second -eq 0 ] || fail "the second start exited with $second"
kill -0 $client 2>/dev/null || fail "the first instance ended"
wine_shot 04-after-second-start
step "passed"
