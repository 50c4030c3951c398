#!/usr/bin/env bash
# The self-update end to end under wine64: the client installed at the build's version, the
# development backend offering a newer version whose download is the installer of the same
# client built with that version (scripts/build-windows --version, found beside this build's
# installer) and its SHA-256; "Update Now" downloads and checks it (this build is not signed:
# the digest must match), starts it with /SILENT /NORESTART, the client ends with 0, the
# installer replaces the files, and the installed version is the new one.
#
#   wine-self-update.sh <Windows build dir> <dovrek-devserver> <screenshot dir> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
build_dir=$1
version=$4
# The highest version of the installers beside this build's, when it is higher than this build's.
newer=$(find "$build_dir" -maxdepth 1 -name 'Dovrek-Setup-*.exe' | sed 's/.*Dovrek-Setup-\(.*\)\.exe$/\1/' |
  sort -V | tail -n1)
[ "$(printf '%s\n%s\n' "$version" "$newer" | sort -V | tail -n1)" != "$version" ] || newer=
old_installer=$build_dir/Dovrek-Setup-$version.exe
new_installer=$build_dir/Dovrek-Setup-$newer.exe
if [ -z "$newer" ] || [ ! -f "$new_installer" ] || [ ! -f "$old_installer" ]; then
  echo "SKIP: no newer installer (scripts/build-windows --version <newer> makes it)"
  exit 77
fi
wine_begin wine-self-update "$build_dir" "$3"
wine_backend "$2" --client-version "$newer" --client-installer "$new_installer"

t0=$SECONDS
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrek'
installed_version() { wine_reg query "$uninstall_key" /v DisplayVersion | sed -n 's/.*REG_SZ\s*//p'; }

step "install $version"
"$WINE64" "$old_installer" /SILENT /NORESTART || fail "the installer failed"
[ "$(installed_version)" = "$version" ] || fail "installed version $(installed_version), not $version"
old_sum=$(sha256sum <"$install_dir/dovrek.exe")

step "start $version; the backend offers $newer"
export DOVREK_TIMINGS=startupCheckDelay=500
wine_client >"$work/client.log" 2>&1 &
client=$!
wine_pids+=($client)
wine_wait_log '^GET /client/version 200' 120 || fail "no update check"
# "Update Now": the accent-coloured button of the update dialog (light or dark theme).
at=$(wine_wait_patch 01-update-dialog '#6366F1' 3000 60 || wine_wait_patch 01-update-dialog '#4F46E5' 3000 10) ||
  fail "no update dialog"
xdotool mousemove $at click 1

step "update"
wine_wait_log "^GET /files/client/[^ ]* 200" 120 || fail "the installer was not downloaded"
wine_shot 02-updating
wine_client_ends_with_0
new_sum=$(sha256sum <"$install_dir/dovrek.exe")
echo "installed version: $(installed_version)"
[ "$(installed_version)" = "$newer" ] || fail "the installed version is $(installed_version), not $newer"
[ "$new_sum" != "$old_sum" ] || fail "dovrek.exe was not replaced"
[ "$new_sum" = "$(sha256sum <"$build_dir/Dovrek-$newer/dovrek.exe")" ] || fail "dovrek.exe is not the new build"
wine_shot 03-after-update
step "passed"
