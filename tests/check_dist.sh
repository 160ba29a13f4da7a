#!/usr/bin/env bash
# The release tarball (tools/dist.sh) of a small clone: it holds the
# committed files and never .git/; a clone that has no git, or that git
# refuses, fails with the reason and writes nothing; and the tarball,
# unpacked inside another git repository, packs itself to the same bytes.
# A test build's tarball holds the work tree as it is; and a release
# (tools/release.sh) of a clone with uncommitted changes is refused, saying
# why, and with the override for a test build it refuses to sign.
set -euo pipefail
# git's reasons in English, as they are looked for.
export LC_ALL=C LANGUAGE=
tools=$1
if ! command -v git >/dev/null; then
  echo "skipped: git is not installed"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
mkdir -p "$clone/tools" "$clone/debian"
cp "$tools/dist.sh" "$tools/project.sh" "$tools/release.sh" "$tools/contact.sh" "$clone/tools/"
cp "$tools/../CMakeLists.txt" "$clone/"
cp "$tools/../debian/changelog" "$tools/../debian/copyright" "$clone/debian/"
echo 'Maintainer: the tree' >"$clone/debian/control"
# A contact that could be reached, so that only the work tree is refused.
bash "$clone/tools/contact.sh" set 'rps test <games@rps-fixture.net>' 
echo 'deleted later' >"$clone/gone"
git -C "$clone" init -q
git -C "$clone" add .
git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -q -m test
echo 'not committed' >"$clone/untracked"
version=$(cd "$clone" && . tools/project.sh && project_version)
top=rps-$version

fail() {
  echo "$*" >&2
  exit 1
}

# The committed files, under rps-<version>/.
bash "$clone/tools/dist.sh" "$work/clone.tar.gz"
tar -tzf "$work/clone.tar.gz" | grep -v '/$' | sort >"$work/listed"
printf "$top/%s\n" CMakeLists.txt debian/changelog debian/control debian/copyright gone tools/contact.sh \
  tools/dist.sh tools/project.sh tools/release.sh >"$work/expected"
diff -u "$work/expected" "$work/listed" || fail "the clone's tarball holds other files than the committed ones"

# refused NAME REASON COMMAND...: dist.sh, run by COMMAND, fails, says
# REASON and writes no tarball.
refused() {
  local name=$1 reason=$2
  shift 2
  if "$@" bash "$clone/tools/dist.sh" "$work/$name.tar.gz" 2>"$work/$name.err"; then
    fail "$name: dist.sh packed the clone"
  fi
  grep -q "$reason" "$work/$name.err" || fail "$name: no \"$reason\" in: $(cat "$work/$name.err")"
  [ ! -e "$work/$name.tar.gz" ] || fail "$name: a tarball was written"
}

# Without git: a PATH of every command but git.
mkdir "$work/bin"
for dir in /usr/local/bin /usr/bin /bin; do
  for cmd in "$dir"/*; do
    name=${cmd##*/}
    [ "$name" = git ] || [ -e "$work/bin/$name" ] || ln -s "$cmd" "$work/bin/$name"
  done
done
refused no-git 'git, which is not installed' env PATH="$work/bin"

# A clone of another user's: made so by root where it can (not in a user
# namespace that maps no other user), else by git's own switch for it.
if [ "$(id -u)" = 0 ] && chown -R nobody "$clone" 2>/dev/null; then
  refused dubious 'dubious ownership' env
else
  refused dubious 'dubious ownership' env GIT_TEST_ASSUME_DIFFERENT_OWNER=1
fi
chown -R "$(id -u)" "$clone" 2>/dev/null || true

# Unpacked in another repository's tree, the tarball packs its own files.
git init -q "$work/outer"
tar -xzf "$work/clone.tar.gz" -C "$work/outer"
bash "$work/outer/$top/tools/dist.sh" "$work/again.tar.gz"
cmp "$work/clone.tar.gz" "$work/again.tar.gz" || fail "the tarball packed from its own unpacked files differs"
# A test build's tarball: the work tree on disk, a change and an untracked
# file in, a deleted file out; .git/ never.
echo '# changed, not committed' >>"$clone/CMakeLists.txt"
rm "$clone/gone"
RPS_DIST_UNCOMMITTED=yes bash "$clone/tools/dist.sh" "$work/uncommitted.tar.gz"
tar -tzf "$work/uncommitted.tar.gz" | grep -v '/$' | sort >"$work/listed"
grep -v "^$top/gone\$" "$work/expected" | cat - <(echo "$top/untracked") | sort | diff -u - "$work/listed" ||
  fail "the test build's tarball holds other files than the work tree's"
tar -xOzf "$work/uncommitted.tar.gz" "$top/CMakeLists.txt" | grep -q 'changed, not committed' ||
  fail "the test build's tarball holds the committed CMakeLists.txt, not the changed one"

# release.sh refuses the clone, changed as it is now, before it writes anything.
release() { (cd "$clone" && env -u SIGN -u RPS_RELEASE_UNCOMMITTED JOBS=1 "$@" bash tools/release.sh); }
for case in 'uncommitted changes' 'RPS_RELEASE_UNCOMMITTED=yes SIGN=somekey|would be no release, and is not signed'; do
  settings=${case%|*}
  reason=${case#*|}
  [ "$case" != "$settings" ] || settings=
  # shellcheck disable=SC2086 # the settings are words
  if release $settings >"$work/release.out" 2>&1; then
    fail "release.sh ${settings:-with no settings} went on in a clone with uncommitted changes"
  fi
  grep -q "$reason" "$work/release.out" || fail "release.sh $settings refused without \"$reason\": $(cat "$work/release.out")"
  [ ! -e "$clone/build/release" ] || fail "release.sh $settings wrote build/release before refusing"
done

echo "committed files only; no git and a refused clone fail; the unpacked tarball packs the same bytes;" \
  "a test build packs the work tree; a release of uncommitted changes, and signing a test build, refused"
