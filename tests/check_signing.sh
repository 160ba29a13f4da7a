#!/usr/bin/env bash
# The release's signing step (tools/sign.sh) with a throwaway key: a key
# that the README does not name is refused; once it is named, the checksum
# list is signed and the key written beside it as KEYS, and a user with an
# empty keyring who runs the README's gpg steps as written sees a good
# signature by the fingerprint the README names, and a failure once a byte
# of the list changes. Before any of it, a release (tools/release.sh) with
# SIGN= refuses a source offer's contact that no one could write to.
set -euo pipefail
# gpg's answers in English, as the README quotes them.
export LC_ALL=C LANGUAGE=
source_dir=$1
if ! command -v gpg >/dev/null; then
  echo "check_signing: gpg is not installed (sudo apt-get install \$(tools/need release))" >&2
  exit 1
fi
work=$(mktemp -d)
cleanup() {
  for home in "$work/signer" "$work/user"; do
    GNUPGHOME=$home gpgconf --kill all 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}

export GNUPGHOME=$work/signer
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'rps release test <test@example.invalid>' ed25519 sign never
fingerprint=$(gpg --batch --with-colons --fingerprint test@example.invalid | awk -F: '$1 == "fpr" { print $10; exit }')
# As gpg prints it: ten groups of four, two spaces after the fifth.
grouped=$(sed 's/..../& /g; s/ $//; s/^\(\(.... \)\{4\}....\) /\1  /' <<<"$fingerprint")

release=$work/release
mkdir -p "$release" "$work/tree/tools"
echo 'rock paper scissors' >"$release/rps.txt"
(cd "$release" && sha256sum rps.txt >SHA256SUMS)
cp "$source_dir/tools/sign.sh" "$work/tree/tools/"
cp "$source_dir/README.md" "$work/tree/README.md"

# The contact, debian/control's Maintainer: release.sh with SIGN= refuses a
# reserved domain or a no-reply address, saying why, and passes a reachable
# one on to the key's check (which refuses the key, as the README does not
# name it yet). The project's own contact first.
mkdir -p "$work/tree/debian"
cp "$source_dir/tools/release.sh" "$source_dir/tools/project.sh" "$work/tree/tools/"
cp "$source_dir/CMakeLists.txt" "$work/tree/"
cp "$source_dir/debian/changelog" "$work/tree/debian/"
while read -r address expected; do
  if [ "$address" = project ]; then
    cp "$source_dir/debian/control" "$work/tree/debian/control"
    address=$(sed -n 's/^Maintainer: .*<\(.*\)>$/\1/p' "$work/tree/debian/control")
  else
    echo "Maintainer: rps test <$address>" >"$work/tree/debian/control"
  fi
  if (cd "$work/tree" && JOBS=1 SIGN=test@example.invalid bash tools/release.sh) >"$work/refused" 2>&1; then
    fail "release.sh went on with SIGN= and the contact $address"
  fi
  case $expected in
    reserved) reason='is reserved for examples and tests' ;;
    no-reply) reason='it is a no-reply address' ;;
    reachable) reason='is not the release key that README.md names' ;;
  esac
  grep -q "$reason" "$work/refused" || fail "the contact $address: no \"$reason\" in: $(cat "$work/refused")"
  if [ "$expected" = reachable ] && grep -q 'cannot be reached' "$work/refused"; then
    fail "the contact $address was refused: $(cat "$work/refused")"
  fi
  [ ! -e "$work/tree/build" ] || fail "release.sh built something before refusing the contact $address"
done <<'EOF_CONTACTS'
project                        reserved
games@example.com              reserved
games@mail.example.net         reserved
games@rps.example              reserved
games@host.invalid             reserved
games@rps.test                 reserved
games@localhost                reserved
noreply@rps-fixture.net        no-reply
No-Reply@rps-fixture.net       no-reply
games@noreply.rps-fixture.net  no-reply
games@rps-fixture.net          reachable
games@examples.org             reachable
games@contest.org              reachable
EOF_CONTACTS

# Refused before a release builds: a key the README does not name, and one
# not in the keyring at all.
for key in test@example.invalid absent@example.invalid; do
  if bash "$work/tree/tools/sign.sh" --check "$key" 2>"$work/refused"; then
    fail "sign.sh --check passed $key, which the README does not name"
  fi
  grep -q 'is not the release key that README.md names' "$work/refused" || fail "$key refused without the reason: $(cat "$work/refused")"
done
if bash "$work/tree/tools/sign.sh" "$release" test@example.invalid 2>"$work/refused"; then
  fail "a key that the README does not name signed the release"
fi
grep -q 'is not the release key that README.md names' "$work/refused" || fail "refused without the reason: $(cat "$work/refused")"
[ ! -e "$release/SHA256SUMS.asc" ] || fail "the refused key left a signature"

sed -i "s/^The release key's fingerprint: .*/The release key's fingerprint: \`$grouped\`./" "$work/tree/README.md"
grep -q "$grouped" "$work/tree/README.md" || fail "the README has no line for the release key's fingerprint"
bash "$work/tree/tools/sign.sh" --check test@example.invalid
bash "$work/tree/tools/sign.sh" "$release" test@example.invalid

# A user's side: an empty keyring, the gpg commands of the Download
# section's code blocks.
export GNUPGHOME=$work/user
mkdir -m 700 "$GNUPGHOME"
steps=$(sed -n '/^### Download$/,/^### [^D]/p' "$source_dir/README.md" |
  awk '/^```/ { code = !code; next } code && /^gpg /')
[ -n "$steps" ] || fail "no gpg steps in the README's Download section"
(cd "$release" && bash -e -c "$steps") >"$work/said" 2>&1 || fail "the README's steps failed: $(cat "$work/said")"
grep -q 'Good signature' "$work/said" || fail "no good signature: $(cat "$work/said")"
grep -q "Primary key fingerprint: $grouped\$" "$work/said" ||
  fail "gpg did not show the fingerprint $grouped: $(cat "$work/said")"

printf '0' >>"$release/SHA256SUMS" # one byte more
if (cd "$release" && bash -e -c "$steps") >/dev/null 2>&1; then
  fail "a changed checksum list still verifies"
fi
echo "unreachable contacts refused for signing; a key not named refused; signed, verified from an empty keyring by the README's steps, and a changed list refused"
