#!/usr/bin/env bash
# The release's signing step, with a throwaway key in a GNUPGHOME of its
# own: the signature of a checksum list verifies, and fails to once a
# byte of the list changes.
set -euo pipefail
sign=$1
if ! command -v gpg >/dev/null; then
  echo "skipped: gpg is not installed"
  exit 0
fi
work=$(mktemp -d)
export GNUPGHOME=$work/gnupg
cleanup() {
  gpgconf --kill all 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'rps release test <test@example.invalid>' ed25519 sign never
echo 'rock paper scissors' >"$work/rps.txt"
(cd "$work" && sha256sum rps.txt >SHA256SUMS)

bash "$sign" "$work/SHA256SUMS" test@example.invalid
gpg --batch --quiet --verify "$work/SHA256SUMS.asc" "$work/SHA256SUMS"
printf '0' >>"$work/SHA256SUMS" # one byte more
if gpg --batch --quiet --verify "$work/SHA256SUMS.asc" "$work/SHA256SUMS" 2>/dev/null; then
  echo "a changed checksum list still verifies" >&2
  exit 1
fi
echo "signed, verified, and a changed list refused"
