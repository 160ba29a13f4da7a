#!/usr/bin/env bash
# tools/with-wine.sh COMMAND...: runs COMMAND in one Wine session, which
# every Wine process it starts joins, and ends that session after. Wine
# keeps its state in the tree's build/windows/wine, whatever WINEPREFIX the
# caller has, and writes nothing to the user's home; so two trees never
# share a prefix or a session. Two runs in one tree take turns. COMMAND
# finds Wine's loader in RPS_WINE, as the tests do.
set -uo pipefail
# Wine's loader and server, where the installed wine64 package puts them
# (/usr/lib/wine/wine64 in Debian 12 and 13, /usr/lib/x86_64-linux-gnu/wine/wine
# since Wine 10), or a Wine of another make on the PATH.
if files=$(dpkg-query -L wine64 2>/dev/null); then
  loader=$(grep -E '/lib/(.*/)?wine/wine(64)?$' <<<"$files" | head -n 1)
  server=$(dpkg-query -L wine64 libwine 2>/dev/null | grep -E '/lib/(.*/)?wine/wineserver$' | head -n 1)
else
  loader=$(command -v wine64 || command -v wine)
  server=$(command -v wineserver)
fi
if [ ! -x "$loader" ] || [ ! -x "$server" ]; then
  echo "with-wine.sh: Wine is not installed (sudo apt-get install \$(tools/need windows))" >&2
  exit 1
fi
export RPS_WINE=$loader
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
"$server" --persistent=60 || true # one may still run from an earlier build
[ -f "$WINEPREFIX/system.reg" ] || "$RPS_WINE" wineboot --init >/dev/null 2>&1
exec {keep}> >(exec "$RPS_WINE" cmd.exe >/dev/null 2>&1)
"$RPS_WINE" cmd.exe /c exit >/dev/null 2>&1 # the session is up
"$@" {keep}>&-
status=$?
exec {keep}>&-
"$server" -k || true
exit $status
