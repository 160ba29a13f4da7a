#!/usr/bin/env bash
# tools/with-wine.sh COMMAND...: runs COMMAND with one wineserver serving
# every Wine process it starts, and stops that server after. Wine keeps its
# state in build-windows/wine and writes nothing to the user's home.
set -uo pipefail
wine_dir=${WINE_DIR:-/usr/lib/wine}
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine}
export WINEDEBUG=-all
# No menu entries in the user's home, and no offer to fetch Mono or Gecko.
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
# The server starts before a new prefix's first boot, or that boot's own
# server quits once it is idle and every later run boots one anew: slowly,
# and now and then failing as one quits while the next starts.
mkdir -p "$WINEPREFIX"
"$wine_dir/wineserver" --persistent=60 || true # one may still run from an earlier build
[ -f "$WINEPREFIX/system.reg" ] || "$wine_dir/wine64" wineboot --init >/dev/null 2>&1
"$@"
status=$?
"$wine_dir/wineserver" -k || true
exit $status
