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

# The contact (tools/contact.sh): an address that reaches no one, for a
# reserved domain, no domain on the Internet or a no-reply mailbox, is
# found so, and any other is not; the fixture's own addresses, never the
# tree's, which a releaser changes.
mkdir -p "$work/tree/debian"
cp "$source_dir/tools/release.sh" "$source_dir/tools/project.sh" "$source_dir/tools/contact.sh" "$work/tree/tools/"
cp "$source_dir/CMakeLists.txt" "$work/tree/"
printf 'Source: rps\nMaintainer: rps test <games@rps-fixture.net>\n' >"$work/tree/debian/control"
printf 'Upstream-Name: rps\nUpstream-Contact: rps test <games@rps-fixture.net>\n' >"$work/tree/debian/copyright"
printf 'rps (1.0.0) unstable; urgency=medium\n\n  * Test.\n\n -- rps test <games@rps-fixture.net>  Tue, 22 Dec 2026 00:00:00 +0000\n' \
  >"$work/tree/debian/changelog"
while read -r address expected; do
  said=$(bash "$work/tree/tools/contact.sh" why "$address")
  case $expected in
    reachable) [ -z "$said" ] || fail "the contact $address was found to reach no one: $said" ;;
    *) grep -q "$expected" <<<"$said" || fail "the contact $address: no \"$expected\" in: ${said:-nothing}" ;;
  esac
done <<'EOF_CONTACTS'
games@example.com              reserved for examples
games@mail.example.net         reserved for examples
games@EXAMPLE.org              reserved for examples
games@rps.example              reserved for examples
games@host.invalid             reserved as invalid
games@rps.test                 reserved for tests
games@localhost                reserved for this host
games@localhost.localdomain    reserved by custom for this host
games@rps.local                reserved for a local network
games@home.arpa                reserved for home networks
games@nas.home.arpa            reserved for home networks
games@corp.internal            reserved for private networks
games@rps.onion                reserved for Tor
games@rps.alt                  reserved for other name systems
games@[127.0.0.1]              is an IP address
games@rps                      is a single name
games                          not an email address
@rps-fixture.net               not an email address
noreply@rps-fixture.net        no-reply
No-Reply@rps-fixture.net       no-reply
no_reply@rps-fixture.net       no-reply
no.reply@rps-fixture.net       no-reply
DoNotReply@rps-fixture.net     no-reply
do-not-reply@rps-fixture.net   no-reply
noreply+games@rps-fixture.net  no-reply
games@noreply.rps-fixture.net  no-reply
games@rps-fixture.net          reachable
games@examples.org             reachable
games@example.co.uk            reachable
games@contest.org              reachable
noreplies@rps-fixture.net      reachable
reply@rps-fixture.net          reachable
EOF_CONTACTS

# The three files that carry the contact are set together, and a release
# refuses to sign while they disagree or while the contact reaches no one,
# saying why, before it builds anything; a reachable one goes on to the
# key's check, which refuses the key, as the README does not name it yet.
release() { (cd "$work/tree" && JOBS=1 SIGN=test@example.invalid bash tools/release.sh) >"$work/refused" 2>&1; }
refused() {
  grep -q "$1" "$work/refused" || fail "$2: no \"$1\" in: $(cat "$work/refused")"
  [ ! -e "$work/tree/build" ] || fail "release.sh built something before refusing: $2"
}
bash "$work/tree/tools/contact.sh" set 'rps test <noreply@rps-fixture.net>' 2>/dev/null
[ "$(bash "$work/tree/tools/contact.sh")" = 'rps test <noreply@rps-fixture.net>' ] ||
  fail "tools/contact.sh set left the files disagreeing: $(bash "$work/tree/tools/contact.sh" 2>&1)"
release && fail "release.sh went on with SIGN= and a no-reply contact"
refused 'No one could write to the source offer.s contact <noreply@rps-fixture.net>: it is a no-reply address' 'a no-reply contact'
sed -i 's/^Upstream-Contact: .*/Upstream-Contact: rps test <games@rps-fixture.net>/' "$work/tree/debian/copyright"
release && fail "release.sh went on with the files that carry the contact disagreeing"
refused 'the files that carry the contact disagree' 'contacts that disagree'
bash "$work/tree/tools/contact.sh" set 'rps test <games@rps-fixture.net>'
release && fail "release.sh went on with a key that the README does not name"
# shellcheck source=tools/project.sh
if (cd "$source_dir" && . tools/project.sh && on_release_system); then
  refused 'is not the release key that README.md names' 'a reachable contact'
else
  refused 'releases are made on Debian 12' 'a reachable contact, elsewhere than on Debian 12'
fi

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
echo "contacts that reach no one found so, and refused for signing; a key not named refused; signed, verified from an empty keyring by the README's steps, and a changed list refused"
