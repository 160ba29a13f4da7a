#!/usr/bin/env bash
# tools/skipped.sh BUILD_DIR: after ctest, names each test that the last run
# in BUILD_DIR skipped, with the reason it gave, so that what was not tested
# shows in the default output; prints nothing when none was skipped.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; next }
  / Skipped$/ && name != "" { getline why; skipped[name] = why; next }
  /^skipped: / && name != "" { skipped[name] = substr($0, 10); next }
  END {
    n = 0
    for (t in skipped) n++
    if (n == 0) exit
    printf "%d test(s) skipped, and why:\n", n
    fflush()
    for (t in skipped) print "  " t ": " skipped[t] | "sort"
  }
' "$log"
