#!/usr/bin/env bash
# sign-test-files.sh PROGRAM.exe OUTDIR: copies of PROGRAM signed with the throwaway publishers
# of make-publishers.sh (made for this run only), for InstallerVerifierTest:
#   running.exe, update-a.exe  publisher A     update-b.exe  publisher B
#   unsigned.exe               no signature    ca.der        the root, to trust in the prefix
# The private keys are deleted once the files are signed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 out=$2
DOVREK_SIGN_PASSWORD=$(openssl rand -hex 16)
export DOVREK_SIGN_PASSWORD
"$here/make-publishers.sh" "$out"
trap 'rm -f "$out"/*.pfx' EXIT
sign() { cp "$exe" "$out/$2"; DOVREK_SIGN_PFX=$out/$1.pfx bash "$here/../../packaging/windows/sign.sh" "$out/$2"; }
sign a running.exe
sign a update-a.exe
sign b update-b.exe
cp "$exe" "$out/unsigned.exe"
osslsigncode verify -CAfile "$out/ca.pem" -in "$out/update-a.exe" >/dev/null
echo "signed test files in $out"
