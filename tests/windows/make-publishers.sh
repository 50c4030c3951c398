#!/usr/bin/env bash
# make-publishers.sh OUTDIR: throwaway code-signing identities for this run only: a root
# (ca.pem, and ca.der to trust in a wine prefix) and two publishers signed by it, each as a
# PKCS #12 file (a.pfx, b.pfx: certificate, chain and key) locked with DOVREK_SIGN_PASSWORD.
# No other private key is left: the root's goes as soon as the publishers are made, and the
# caller deletes the .pfx files once it has signed what it needs.
set -euo pipefail
out=$1
[ -n "${DOVREK_SIGN_PASSWORD:-}" ] || { echo "make-publishers.sh: DOVREK_SIGN_PASSWORD is not set" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
chmod 700 "$out"
cd "$out"
trap 'rm -f ./*.key ./*.csr ./*.srl leaf.ext' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Dovrek Test Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >leaf.ext
for who in a b; do
  openssl req -newkey rsa:2048 -nodes -keyout "$who.key" -out "$who.csr" \
    -subj "/CN=Dovrek Test Publisher ${who^^}/O=Dovrek Test" 2>/dev/null
  openssl x509 -req -in "$who.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$who.pem" \
    -days 2 -extfile leaf.ext 2>/dev/null
  openssl pkcs12 -export -in "$who.pem" -inkey "$who.key" -certfile ca.pem -out "$who.pfx" \
    -passout env:DOVREK_SIGN_PASSWORD
done
openssl x509 -in ca.pem -outform DER -out ca.der
