#!/usr/bin/env bash
# A fresh wine prefix for this test run: the old one goes, a new one is made (about 15 s).
set -euo pipefail
. "${DOVREK_WINE_BUILD:?}/wine-env.sh"
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$WINE64" wineboot --init
"$WINESERVER" -w
