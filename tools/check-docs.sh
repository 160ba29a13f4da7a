#!/usr/bin/env bash
# tools/check-docs.sh: what make lint can check of the documents by itself.
# Every file and folder that HACKING.md names in backticks exists (a name
# with a slash from the top of the tree, a bare file name somewhere in it;
# what builds, installs or downloads make is left out), and every make
# target that README.md and HACKING.md name, in code, is one of the
# Makefile's. Prints each one that is not, and fails.
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."

status=0
tick='`'
missing() {
  echo "check-docs: $1" >&2
  status=1
}

# Backticked words of HACKING.md that read as paths: no spaces, no
# variables; <placeholders> and * match anything.
while read -r name; do
  case $name in
    build/* | build | /* | bin/* | share/* | licenses/* | *'$'* | -*) continue ;;
  esac
  pattern=${name//<*([^>])>/*}
  pattern=${pattern%/}
  if [[ $name =~ ^[^/]+/$ ]]; then
    # A folder named alone, as a row of a table names it within another.
    [ -n "$(find . -path ./build -prune -o -type d -name "$pattern" -print -quit)" ] ||
      missing "HACKING.md names $name, which is not in the tree"
  elif [[ $name == */* ]]; then
    compgen -G "$pattern" >/dev/null || missing "HACKING.md names $name, which is not in the tree"
  elif [[ $name =~ ^[A-Za-z0-9_.*-]+\.[a-z0-9]+$ ]]; then
    [ -n "$(find . -path ./build -prune -o -name node_modules -prune -o -name "$pattern" -print -quit)" ] ||
      missing "HACKING.md names $name, which is not in the tree"
  fi
done < <(grep -o "${tick}[^$tick ]*$tick" HACKING.md | tr -d "$tick" | sort -u)

# The Makefile's targets: the names before the colon of each rule, less
# the lines that only set a variable for them.
targets=$(awk -F: '/^[a-z][a-z0-9 -]*:/ && !/:=/ && !/: *export / {
  n = split($1, names, " "); for (i = 1; i <= n; i++) print names[i] }' Makefile)
while read -r target; do
  grep -qx "$target" <<<"$targets" || missing "the documents name make $target, which the Makefile lacks"
done < <(cat README.md HACKING.md | grep -oE "(^|$tick)make [a-z][a-z0-9-]*" | sed 's/.*make //' | sort -u)

exit $status
