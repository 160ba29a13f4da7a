#!/usr/bin/env bash
# tools/dist.sh OUT: writes the release tarball OUT, the source tree under
# rps-<version>/, the same bytes every time: fixed times, owner and order,
# and gzip without a name or time. In a git clone it holds the committed
# tree; in an unpacked release, the release's own files.
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
. tools/project.sh
version=$(project_version)
mkdir -p "$(dirname "$out")"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # git archive gives every file the commit's time and orders them itself.
  git archive --format=tar --prefix="rps-$version/" HEAD | gzip -9n >"$out"
else
  # The changelog's date, which the package's timestamps also come from.
  epoch=$(changelog_epoch)
  tar --create --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX \
    --format=gnu --exclude=./build --exclude='./build-*' --exclude=./web/node_modules \
    --transform="s|^\.|rps-$version|" . | gzip -9n >"$out"
fi
