#!/usr/bin/env bash
# sign.sh FILE: signs the Windows program FILE in place with Authenticode (SHA-256), for
# scripts/build-windows and for makensis (the uninstaller and the installer). The certificate
# and its key come from the PKCS #12 file DOVREK_SIGN_PFX; its password from
# DOVREK_SIGN_PASSWORD, handed to osslsigncode in a private file that goes at once (never on a
# command line); a timestamp from the RFC 3161 server DOVREK_SIGN_TIMESTAMP_URL when that is set.
set -euo pipefail
file=$1
[ -n "${DOVREK_SIGN_PASSWORD:-}" ] || { echo "sign.sh: DOVREK_SIGN_PASSWORD is not set" >&2; exit 1; }
passfile=$(mktemp)
trap 'rm -f "$passfile" "$file.signed"' EXIT
printf '%s' "$DOVREK_SIGN_PASSWORD" >"$passfile"
timestamp=()
[ -z "${DOVREK_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$DOVREK_SIGN_TIMESTAMP_URL")
osslsigncode sign -pkcs12 "${DOVREK_SIGN_PFX:?}" -readpass "$passfile" -h sha256 -n Dovrek \
  "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
