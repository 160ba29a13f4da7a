#!/usr/bin/env bash
# tools/sign.sh DIR KEY: signs DIR/SHA256SUMS with the gpg key KEY without
# asking anything, writing DIR/SHA256SUMS.asc (a detached, ASCII-armoured
# signature) and DIR/KEYS (the public key, to import before verifying).
# README.md tells users which fingerprint to expect, so a key whose
# fingerprint it does not name is refused. tools/sign.sh --check KEY only
# looks at the key, so that a release refuses it before building.
set -euo pipefail
dir=$1
key=$2
readme=$(dirname "$0")/../README.md
fingerprint=$(gpg --batch --with-colons --fingerprint -- "$key" 2>/dev/null |
  awk -F: '$1 == "fpr" { print $10; exit }') || true
named=$(sed -n "s/^The release key's fingerprint: \`\([0-9A-F ]*\)\`.*/\1/p" "$readme" | tr -d ' ')
if [ -z "$fingerprint" ] || [ "$fingerprint" != "$named" ]; then
  echo "sign: the key $key (${fingerprint:-not in the keyring}) is not the release key that README.md names (${named:-none});" \
    "name its fingerprint in README.md's Download section first" >&2
  exit 1
fi
[ "$dir" != --check ] || exit 0
gpg --batch --yes --local-user "$fingerprint" --armor --detach-sign --output "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS"
gpg --batch --yes --armor --export-options export-minimal --export "$fingerprint" >"$dir/KEYS"
