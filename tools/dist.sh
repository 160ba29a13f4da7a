#!/usr/bin/env bash
# tools/dist.sh OUT: writes the release tarball OUT, the source tree under
# rps-<version>/, packed as every release archive is (pack_tar). In a git
# clone it holds the committed tree, never .git/ nor what is not committed;
# in an unpacked release tarball, the tarball's own files. The same bytes
# either way, so that a release rebuilt from its tarball gives that tarball.
# RPS_DIST_UNCOMMITTED=yes packs a clone's work tree instead, as it is on
# disk: the files git tracks and those it does not ignore, but build/ and
# the npm packages (a test build's).
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
. tools/project.sh
version=$(project_version)
stage=build/dist
rm -rf "$stage"
mkdir -p "$stage/rps-$version" "$(dirname "$out")"
# Whether this is a clone is this folder's own .git, not git's answer, which
# a clone that git refuses or an enclosing repository would change.
if [ -e .git ]; then
  if ! command -v git >/dev/null; then
    echo "dist: this is a git clone, and packing its committed tree needs git, which is not installed" >&2
    exit 1
  fi
  if [ "${RPS_DIST_UNCOMMITTED:-}" = yes ]; then
    # Build output is left out even where no .gitignore says so, as below.
    git ls-files -z --cached --others --exclude-standard -- . ':(exclude)build' ':(exclude,glob)**/node_modules/**' \
      >"$stage/files" || {
      echo "dist: git cannot read this clone (above), and packing its work tree needs it" >&2
      exit 1
    }
    # A tracked file deleted from the work tree is left out, as it would be committed.
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done <"$stage/files" | tar --create --null --files-from=- | tar -x -C "$stage/rps-$version"
  else
    if ! git archive --format=tar --output="$stage/tree.tar" HEAD; then
      echo "dist: git cannot read this clone (above), and packing its committed tree needs it" >&2
      exit 1
    fi
    tar -xf "$stage/tree.tar" -C "$stage/rps-$version"
  fi
else
  tar --create --exclude=./build --exclude=node_modules . |
    tar -x -C "$stage/rps-$version"
fi
pack_tar "$stage" "rps-$version" "$out"
