#!/usr/bin/env bash
# sign-test-files.sh PROGRAM.exe OUTDIR: a throwaway root and two publishers made for this run
# only, and copies of PROGRAM signed with them (osslsigncode), for InstallerVerifierTest:
#   running.exe, update-a.exe  publisher A     update-b.exe  publisher B
#   unsigned.exe               no signature    ca.der        the root, to trust in the prefix
# The private keys are deleted once the files are signed.
set -euo pipefail
exe=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Dovrek Test Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >leaf.ext
for who in a b; do
  openssl req -newkey rsa:2048 -nodes -keyout "$who.key" -out "$who.csr" \
    -subj "/CN=Dovrek Test Publisher ${who^^}/O=Dovrek Test" 2>/dev/null
  openssl x509 -req -in "$who.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$who.pem" \
    -days 2 -extfile leaf.ext 2>/dev/null
  cat "$who.pem" ca.pem >"$who-chain.pem"
done
openssl x509 -in ca.pem -outform DER -out ca.der
sign() { osslsigncode sign -certs "$1-chain.pem" -key "$1.key" -h sha256 -in "$exe" -out "$2" >/dev/null; }
sign a running.exe
sign a update-a.exe
sign b update-b.exe
cp "$exe" unsigned.exe
rm -f ./*.key ./*.csr ./*.srl leaf.ext
osslsigncode verify -CAfile ca.pem -in update-a.exe >/dev/null
echo "signed test files in $out"
