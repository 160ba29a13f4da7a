#!/usr/bin/env bash
# tests/check_install.sh SOURCE_DIR: make install and make uninstall, as a
# user types them, in a fresh copy of the tree, into a DESTDIR whose path
# holds a space, under umask 077, for the default PREFIX and for one with a
# space. Install must write exactly the game, as it was built, in
# PREFIX/games and the manual page in PREFIX/share/man/man6, readable by
# all, in folders that all can enter; uninstall must remove those two and
# leave another program's files beside them.
# shellcheck source=tests/support/check.sh
. "$(dirname "${BASH_SOURCE[0]}")/support/check.sh"
source_dir=$1
tree=$work/tree
mkdir "$tree"
# No build folder goes along (build/, or a package build's obj-<triplet>/,
# each with its CMakeCache.txt): the other tests write into them as this
# one copies, and tar fails on a file that changes as it reads it.
tar -C "$source_dir" --exclude=./build --exclude-tag-all=CMakeCache.txt --exclude=./.git --exclude=node_modules -cf - . |
  tar -C "$tree" -xf -
# This make is the user's, not a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL
umask 077

# Every file and link under DIR, as mode and path.
files() { (cd "$1" && find . ! -type d -printf '%m %p\n' | sort); }

# PREFIX as given to make (empty: the default) | where it installs
cases=(
  '|/usr/local'
  '/opt/rps game|/opt/rps game'
)
for row in "${cases[@]}"; do
  prefix_arg=${row%%|*} prefix=${row#*|}
  dest="$work/dest dir ${prefix//\//_}"
  args=(DESTDIR="$dest")
  [ -z "$prefix_arg" ] || args+=(PREFIX="$prefix_arg")

  make -C "$tree" install "${args[@]}" >"$work/log" 2>&1 || fail "make install ${args[*]} failed: $(cat "$work/log")"
  expected=$(printf '%s\n' "644 .$prefix/share/man/man6/rps.6" "755 .$prefix/games/rps" | sort)
  [ "$(files "$dest")" = "$expected" ] ||
    fail "make install ${args[*]} wrote, as mode and path:"$'\n'"$(files "$dest")"$'\n'"rather than:"$'\n'"$expected"
  # Built where make builds for the compiler that CXX names, as it names one here too.
  cmp -s "$dest$prefix/games/rps" "$tree/build${RPS_BUILD_SUFFIX:-}/rps" || fail "the installed game is not the one built"
  cmp -s "$dest$prefix/share/man/man6/rps.6" "$tree/man/rps.6" || fail "the installed page is not man/rps.6"
  closed=$(find "$dest" -type d ! -perm 755)
  [ -z "$closed" ] || fail "folders that not everyone can enter, under umask 077:"$'\n'"$closed"

  # Another program's files beside the game's must outlive its uninstall.
  touch "$dest$prefix/games/other" "$dest$prefix/share/man/man6/other.6"
  make -C "$tree" uninstall "${args[@]}" >"$work/log" 2>&1 || fail "make uninstall ${args[*]} failed: $(cat "$work/log")"
  expected=$(printf '%s\n' "600 .$prefix/games/other" "600 .$prefix/share/man/man6/other.6" | sort)
  [ "$(files "$dest")" = "$expected" ] ||
    fail "make uninstall ${args[*]} left, as mode and path:"$'\n'"$(files "$dest")"$'\n'"rather than:"$'\n'"$expected"
  # Once more, with nothing to remove, it says so and succeeds.
  make -C "$tree" uninstall "${args[@]}" >"$work/log" 2>&1 || fail "a second make uninstall failed: $(cat "$work/log")"
  grep -q 'nothing of rps is installed' "$work/log" || fail "a second make uninstall did not say that nothing was installed"
done
