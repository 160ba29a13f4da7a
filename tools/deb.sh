#!/usr/bin/env bash
# tools/deb.sh [ARCH]: the source package and the binary one in build/deb/,
# built from the release tarball, so that nothing is written to the source
# folders and two builds of one commit are the same to the byte; their tests
# run inside the package build unless DEB_BUILD_OPTIONS holds nocheck. With
# ARCH the binary package alone is cross-built for ARCH, without its tests,
# which cannot run here. lintian checks what was built, unless
# RPS_DEB_LINTIAN=no leaves it out, for a build that is only compared.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/project.sh
version=$(project_version)
dir=build/deb
if [ -n "${1:-}" ]; then
  arch=$1
  export DEB_BUILD_OPTIONS=nocheck
  options=(-a"$arch" -B -Pnocheck)
else
  arch=$(dpkg --print-architecture)
  options=(-J"${JOBS:-$(sh tools/jobs.sh)}")
fi
bash tools/dist.sh "build/rps-$version.tar.gz"
rm -rf "$dir/rps-$version" "$dir"/*_"$arch".*
mkdir -p "$dir"
tar -xzf "build/rps-$version.tar.gz" -C "$dir"
(cd "$dir/rps-$version" && dpkg-buildpackage -us -uc "${options[@]}")
# One debian/ builds on Debian 12, 13 and unstable, whose lintians disagree:
# Debian 12's debhelper has no compat 14, and its dpkg needs the Priority
# and Rules-Requires-Root that unstable's dpkg assumes; Standards-Version
# is unstable's, newer than older lintians know. Those tags are left out,
# each where this lintian knows it (it stops at a tag it does not know).
disagree=(package-uses-old-debhelper-compat-version redundant-priority-optional-field
  redundant-rules-requires-root-no-field newer-standards-version)
known=$(lintian-explain-tags --list-tags | grep -xF "${disagree[@]/#/-e}" | paste -sd,)
if [ "${RPS_DEB_LINTIAN:-yes}" != no ]; then
  lintian --fail-on error,warning --display-info --pedantic ${known:+--suppress-tags "$known"} \
    "$dir/rps_${version}_$arch.changes"
fi
ls "$dir"/*_"$arch".deb
