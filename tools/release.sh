#!/usr/bin/env bash
# tools/release.sh: writes build/release/, the files of a release page:
#   rps-<version>.tar.gz                  the source (tools/dist.sh)
#   rps-<version>-linux-<arch>.tar.gz     a static, stripped rps for this
#                                         machine and each row of
#                                         cmake/architectures
#   rps-<version>-windows-x86_64.zip      rps.exe
#   rps-<version>-web.zip                 the site, for any static host
#   rps_<version>_<arch>.deb              the packages that build here
#   SHA256SUMS                            and, when SIGN names a key,
#                                         SHA256SUMS.asc and KEYS
# Every download is built from the source tarball it ships: the tarball is
# packed first, unpacked into a new build/release-tree/, and this script run
# again there, so that nothing uncommitted and no earlier build folder goes
# into a release. A clone with uncommitted changes is refused, unless
# RPS_RELEASE_UNCOMMITTED=yes asks for a test build of its work tree, which
# writes NOT-A-RELEASE beside the downloads and cannot be signed; so is a
# release made elsewhere than on Debian 12 (release_system), whose packages
# would not install on it, and whose C libraries the README's table does
# not describe.
# Each archive is unpacked again and the end-to-end suite run on what it
# holds (under qemu with no libraries of the target's, Wine, Node) before it
# is listed; RPS_RELEASE_CHECK=no leaves the suites and the release tools'
# own tests out, for a second build that is only compared. Fixed times (the
# changelog's), owners, modes and order: the same bytes from any clone or
# from the source tarball, in any folder, locale and umask. An archive's
# licenses/ holds Debian's copyright files of what it links and the
# templates of tools/licenses/ filled in; the web zip's are the site's own.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
. tools/project.sh
. tools/notice.sh
# Byte order for every list (the globs, SHA256SUMS), and files that all may
# read, whatever the builder's locale and umask.
export LC_ALL=C
umask 022

# A release is built with the compilers that its notices and relink recipes
# name, g++ and the cross compilers g++-<triplet>, in the presets' own
# folders: a CXX of the caller's (make's CXX=) other than g++ is refused,
# and CMake is kept from reading it.
if [ -n "${CXX:-}" ] && [ "$(realpath -e "$(command -v "$CXX")" 2>/dev/null)" != "$(realpath -e "$(command -v g++)")" ]; then
  echo "release: CXX=$CXX: a release is built with g++ and the cross compilers g++-<triplet>, as its notices" \
    "and relink recipes say; leave CXX unset (or g++) for make release" >&2
  exit 1
fi
unset CXX RPS_BUILD_SUFFIX
jobs=${JOBS:-$(sh tools/jobs.sh)}
check=${RPS_RELEASE_CHECK:-yes}
version=$(project_version)
SOURCE_DATE_EPOCH=$(changelog_epoch)
export SOURCE_DATE_EPOCH
out=${RPS_RELEASE_INTO:-$PWD/build/release}

say() { echo "release: $*"; }

# build PRESET: the workflow preset PRESET, which configures and builds the
# game as the configure preset of that name has it, in its folder.
build() {
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake --workflow --preset "$1" >/dev/null
}

# suite PRESET [WRAPPER]: the developer build's end-to-end tests, run as the
# test preset PRESET has them, against an unpacked game; then each test that
# was skipped, and why.
suite() {
  [ "$check" = yes ] || return 0
  build dev
  ${2:+$2} ctest --preset "$1" --parallel "$jobs"
  bash tools/skipped.sh build/dev
}

# pack STAGE NAME FORMAT: STAGE/NAME as $out/NAME.FORMAT (tar.gz or zip),
# unpacked again into unpacked/ beside STAGE as a user gets it (its top
# folder dropped), for the suites.
pack() {
  local stage=$1 name=$2 unpacked top
  unpacked=$(dirname "$stage")/unpacked
  case $3 in
    tar.gz) pack_tar "$stage" "$name" "$out/$name.tar.gz" ;;
    zip)
      chmod -R u+rwX,go=rX "$stage/$name"
      (cd "$stage" && find "$name" | sort | zip -q -X -@ "$out/$name.zip")
      strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$out/$name.zip"
      ;;
  esac
  fresh "$unpacked"
  case $3 in
    tar.gz) tar -xzf "$out/$name.tar.gz" -C "$unpacked" --strip-components=1 ;;
    zip)
      top=$(mktemp -d)
      unzip -q "$out/$name.zip" -d "$top"
      mv "$top/$name"/* "$unpacked"/
      rm -rf "$top"
      ;;
  esac
}

# linux_facts ARCH: how ARCH's static game is built: its preset and folder.
# The cross presets read RPS_ARCH.
linux_facts() {
  if [ "$1" = "$host" ]; then
    preset=static
    dir=build/static
  else
    export RPS_ARCH=$1
    preset=static-cross
    dir=build/static-$1
  fi
}

# stage_web STAGE NAME: STAGE/NAME, the site as the web build wrote it.
stage_web() {
  fresh "$1"
  cp -R build/web/site "$1/$2"
}

# check_static DIR: DIR/rps needs nothing of the system: no program
# interpreter and no shared library.
check_static() {
  if readelf -lW "$1/rps" | grep 'program interpreter' >/dev/null ||
    readelf -dW "$1/rps" | grep '(NEEDED)' >/dev/null; then
    echo "release: $1/rps is not static" >&2
    exit 1
  fi
}

# preflight: what makes this no release, one reason a line (empty for a
# release); fails at once, before anything is built or downloaded, where a
# release cannot go on at all. What is not a release is a test build: it
# writes NOT-A-RELEASE beside the downloads and is not signed.
preflight() {
  local contact address why status
  contact=$(bash tools/contact.sh) || exit 1
  address=${contact##*<}
  address=${address%>}
  why=$(bash tools/contact.sh why "$address")
  # The written offer of the source is worth nothing if it reaches no one.
  [ -z "$why" ] || echo "No one could write to the source offer's contact <$address>: $why; set a real one with tools/contact.sh set (HACKING.md's Releases)."
  # What a clone holds beyond its commit never reaches the tarball; a
  # release of it would not be what its releaser built and tried.
  if [ -e .git ]; then
    status=$(git status --porcelain) || fail "git cannot read this clone (above)"
    if [ -n "$status" ]; then
      [ "${RPS_RELEASE_UNCOMMITTED:-}" = yes ] ||
        fail "the work tree has uncommitted changes; commit them, or set RPS_RELEASE_UNCOMMITTED=yes" \
          "for a test build of the work tree, which is not a release:"$'\n'"$status"
      echo "A test build of uncommitted changes to $(git rev-parse HEAD)."
    fi
  fi
  on_release_system ||
    echo "A test build made on $distribution: releases are made on Debian 12 ($release_system), whose packages install on Debian 12 and later."
}

# outer: refuses what would not be a release, packs the source tarball,
# builds every other download from it in a new folder, lists them, and
# only then puts them in place of the last release: a run that fails
# leaves that one as it was.
outer() {
  local tree dir not_a_release uncommitted=no new=$out.new
  not_a_release=$(preflight)
  if [ -n "$not_a_release" ]; then
    [ -z "${SIGN:-}" ] || fail "SIGN=: this would be no release, and is not signed:"$'\n'"$not_a_release"
    say "a test build, not a release:"$'\n'"$not_a_release"
  fi
  [[ $not_a_release != *"uncommitted changes"* ]] || uncommitted=yes
  [ -z "${SIGN:-}" ] || bash tools/sign.sh --check "$SIGN"
  # The npm packages (and the pinned Node among them), once nothing refused
  # the release.
  # shellcheck disable=SC2046,SC2086 # a word for each folder
  make --no-print-directory $(printf '%s/node_modules/.package-lock.json\n' $npm_folders)
  if [ "$check" = yes ]; then
    say "the release tools' own tests"
    bash tests/check_dist.sh tools
    bash tests/check_signing.sh .
    bash tests/check_toolchain.sh tools
    bash tests/check_glibc_cves.sh tools
  fi
  fresh "$new"
  say "source"
  RPS_DIST_UNCOMMITTED=$uncommitted bash tools/dist.sh "$new/rps-$version.tar.gz"
  tree=build/release-tree
  fresh "$tree"
  tar -xzf "$new/rps-$version.tar.gz" -C "$tree"
  # The npm packages are no source of the game; the tree uses these.
  for dir in $npm_folders; do
    [ ! -d "$dir/node_modules" ] || ln -s "$PWD/$dir/node_modules" "$tree/rps-$version/$dir/node_modules"
  done
  RPS_RELEASE_INTO=$new bash "$tree/rps-$version/tools/release.sh"
  [ -z "$not_a_release" ] || printf '%s\n' "$not_a_release" >"$new/NOT-A-RELEASE"
  (cd "$new" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
  if [ -n "${SIGN:-}" ]; then
    bash tools/sign.sh "$new" "$SIGN"
  fi
  # Every file made and checked: the release, and its packages and their
  # source where .ci/check-package finds them, take the last one's place.
  rm -rf "$out.old" build/deb
  [ ! -e "$out" ] || mv "$out" "$out.old"
  mv "$new" "$out"
  rm -rf "$out.old"
  mkdir -p build/deb
  find "$tree/rps-$version/build/deb" -maxdepth 1 -type f -exec cp -t build/deb {} +
  say "$out:"
  (cd "$out" && ls -l)
  [ -z "$not_a_release" ] || say "a test build, not a release (NOT-A-RELEASE):"$'\n'"$not_a_release"
}

# debian_packages: this machine's package, with its tests in the build, and
# each architecture's whose C and C++ libraries are installed, as
# dh_shlibdeps needs them; lintian checks each (a build only compared is
# neither tested nor checked). Into $out, as the README's row names them.
debian_packages() {
  local arch debs lint=yes
  say "Debian packages"
  if [ "$check" = yes ]; then
    bash tools/deb.sh >/dev/null
  else
    lint=no
    DEB_BUILD_OPTIONS=nocheck RPS_DEB_LINTIAN=no bash tools/deb.sh >/dev/null
  fi
  debs=("build/deb/rps_${version}_$host.deb")
  for arch in "${linux_archs[@]:1}"; do
    if installed "libc6:$arch" && installed "libstdc++6:$arch"; then
      RPS_DEB_LINTIAN=$lint bash tools/deb.sh "$arch" >/dev/null
      debs+=("build/deb/rps_${version}_$arch.deb")
    else
      say "no package for $arch: libc6:$arch and libstdc++6:$arch are not installed" \
        "(sudo apt-get install \$(ARCH=$arch tools/need release-libc), as HACKING.md's Releases says)"
    fi
  done
  # The README's row names the architectures that a release has packages
  # for, as a release on Debian 12 builds them.
  local row named built
  row=$(grep -F "| \`rps_<version>_<arch>.deb\` |" README.md) || fail "README.md's table has no row for the packages"
  # shellcheck disable=SC2016 # Markdown's code spans, not the shell's
  named=$(grep -o '`[a-z0-9]*`' <<<"$row" | tr -d '`' | sort | paste -sd ' ')
  built=$(printf '%s\n' "${debs[@]}" | sed 's/.*_\(.*\)\.deb$/\1/' | sort | paste -sd ' ')
  if on_release_system && [ "$named" != "$built" ]; then
    fail "README.md's table names packages for $named, but this release has them for $built" \
      "(each architecture's libc6 and libstdc++6 installed as HACKING.md's Releases says, or the row mended)"
  fi
  cp "${debs[@]}" "$out/"
}

# inner: in the unpacked source tarball, every download but the tarball,
# written into RPS_RELEASE_INTO.
inner() {
  # This tree is the tarball's: packed again, it gives the same bytes.
  bash tools/dist.sh "build/rps-$version.tar.gz"
  cmp "build/rps-$version.tar.gz" "$out/rps-$version.tar.gz" ||
    fail "the unpacked source tarball packs to other bytes than the tarball"

  # The static builds: this machine's architecture with its own compiler,
  # every other one of the table cross-built.
  local arch name linux_archs=("$host")
  while read -r arch _; do
    [ "$arch" = "$host" ] || linux_archs+=("$arch")
  done < <(grep -v '^#' cmake/architectures)
  # The packages build from their own copy of the source, beside the
  # archives, whose builds are much of the time one compile on one core.
  local packages
  debian_packages &
  packages=$!
  for arch in "${linux_archs[@]}"; do
    name=rps-$version-linux-$arch
    say "$name"
    linux_facts "$arch"
    # What was installed as the build began, to which the notice holds.
    mkdir -p "$dir"
    installed_now >"$dir/installed"
    build "$preset"
    stage_linux "$arch" "$dir" "$preset" "$dir/stage" "$name"
    pack "$dir/stage" "$name" tar.gz
    check_static "$dir/unpacked"
    suite "$preset"
  done

  name=rps-$version-windows-x86_64
  say "$name"
  build windows
  stage_windows build/windows/stage "$name"
  pack build/windows/stage "$name" zip
  suite windows-zip "bash tools/with-wine.sh"

  name=rps-$version-web
  say "$name"
  build web
  stage_web build/web/stage "$name"
  pack build/web/stage "$name" zip
  # The suite plays the module that the page loads, as the zip holds it.
  local module
  module=$(find build/web/unpacked -maxdepth 1 -name 'rps.*.wasm')
  if [ -z "$module" ] || [ "$(wc -l <<<"$module")" != 1 ]; then
    fail "the web zip holds not one module rps.<hash>.wasm but: ${module:-none}"
  fi
  fresh build/web/shipped
  cp "$module" build/web/shipped/rps.wasm
  suite web-zip

  wait "$packages" || fail "the Debian packages failed (above)"
}

if [ -n "${RPS_RELEASE_INTO:-}" ]; then
  inner
else
  outer
fi
