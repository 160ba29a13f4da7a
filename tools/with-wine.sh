#!/usr/bin/env bash
# tools/with-wine.sh COMMAND...: runs COMMAND in one Wine session, which
# every Wine process it starts joins, and ends that session after. Wine
# keeps its state in the tree's build/windows/wine, whatever WINEPREFIX the
# caller has, and writes nothing to the user's home; so two trees never
# share a prefix or a session. Two runs in one tree take turns.
set -uo pipefail
wine_dir=${WINE_DIR:-/usr/lib/wine}
export WINEPREFIX=$PWD/build/windows/wine
mkdir -p "$WINEPREFIX"
# The lock is held by flock(1) itself, which COMMAND and Wine's server
# do not inherit.
if [ -z "${RPS_WINE_LOCKED:-}" ]; then
  lock=$WINEPREFIX.lock
  export RPS_WINE_LOCKED=1
  flock -n "$lock" true || echo "with-wine.sh: waiting for the other run's Wine session in $WINEPREFIX" >&2
  exec flock -o "$lock" bash "$0" "$@"
fi
export WINEDEBUG=-all
# No menu entries in the user's home, and no offer to fetch Mono or Gecko.
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
# A session ends when its last program does, and the next program starts
# it again: slowly, writing on that program's standard error, and now and
# then failing it. So the server starts before a new prefix's first boot,
# and one idle program, reading a pipe that only this script writes to,
# lasts as long as COMMAND.
"$wine_dir/wineserver" --persistent=60 || true # one may still run from an earlier build
[ -f "$WINEPREFIX/system.reg" ] || "$wine_dir/wine64" wineboot --init >/dev/null 2>&1
exec {keep}> >(exec "$wine_dir/wine64" cmd.exe >/dev/null 2>&1)
"$wine_dir/wine64" cmd.exe /c exit >/dev/null 2>&1 # the session is up
"$@" {keep}>&-
status=$?
exec {keep}>&-
"$wine_dir/wineserver" -k || true
exit $status
