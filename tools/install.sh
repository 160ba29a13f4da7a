#!/usr/bin/env bash
# tools/install.sh install|uninstall BUILD PREFIX: installs the game built in
# BUILD under PREFIX, inside DESTDIR when that is set, as CMake's install
# rules place it (make install); or removes from there each file that the
# same rules install, and nothing else (make uninstall). Folders stay, as
# they may hold other programs' files (/usr/local/games, say).
set -euo pipefail
if [ $# -ne 3 ] || { [ "$1" != install ] && [ "$1" != uninstall ]; }; then
  echo "usage: tools/install.sh install|uninstall BUILD PREFIX" >&2
  exit 2
fi
action=$1 build=$2 prefix=$3
destdir=${DESTDIR:-}
case $prefix in
  /*) ;;
  *)
    echo "tools/install.sh: PREFIX must be an absolute path, not '$prefix'" >&2
    exit 2
    ;;
esac

# The folders that cmake --install makes take their modes from the umask:
# under a umask such as 077 they would hide the game and its page from all
# other users.
umask 022

# Under sudo, make's build step and cmake --install's record of what it
# wrote leave root's files in BUILD; they are given back to the owner of
# the tree, whose own builds could not rewrite them.
tree=$(dirname "$0")/..
install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix "$prefix"
  if [ "$(id -u)" -eq 0 ]; then
    find "$build" ! -user "$(stat -c %u "$tree")" -exec chown -h --reference="$tree" {} +
  fi
}

if [ "$action" = install ]; then
  install_into "$destdir"
  exit 0
fi

# The files to remove are those that an install into a scratch folder
# writes, so that uninstall follows the install rules wherever they change.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
install_into "$stage" >/dev/null
removed=0
while IFS= read -r -d '' file; do
  if [ -e "$destdir$file" ] || [ -L "$destdir$file" ]; then
    rm -fv -- "$destdir$file"
    removed=1
  fi
done < <(find "$stage" ! -type d -printf '/%P\0')
[ "$removed" -eq 1 ] || echo "tools/install.sh: nothing of rps is installed under $destdir$prefix"
