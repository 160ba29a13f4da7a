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
# Each archive is unpacked again and the end-to-end suite run on what it
# holds (under qemu with no libraries of the target's, Wine, Node) before it
# is listed; RPS_RELEASE_CHECK=no leaves the suites out, for a second build
# that is only compared. Fixed times (the changelog's), owners, modes and
# order: the same bytes from any clone or from the source tarball, in any
# folder, locale and umask. The texts of the archives' licenses/ folders are
# the templates in tools/licenses/.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/project.sh
# Byte order for every list (the globs, SHA256SUMS), and files that all may
# read, whatever the builder's locale and umask.
export LC_ALL=C
umask 022

jobs=${JOBS:-$(sh tools/jobs.sh)}
check=${RPS_RELEASE_CHECK:-yes}
version=$(project_version)
SOURCE_DATE_EPOCH=$(changelog_epoch)
export SOURCE_DATE_EPOCH
out=$PWD/build/release

say() { echo "release: $*"; }

# fresh DIR: DIR, new and empty.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
}

# build PRESET DIR: the game configured as PRESET has it, and built in DIR,
# the preset's folder.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build "$2" --parallel "$jobs" >/dev/null
}

# suite PRESET [WRAPPER]: the developer build's end-to-end tests, run as the
# test preset PRESET has them, against an unpacked game; then each test that
# was skipped, and why.
suite() {
  [ "$check" = yes ] || return 0
  build dev build/dev
  ${2:+$2} ctest --preset "$1" --parallel "$jobs"
  bash tools/skipped.sh build/dev
}

# A Debian package's facts: its licence notice as Debian ships it, and a
# field of its record (Version, source:Package, Built-Using, ...).
copyright() { echo "/usr/share/doc/$1/copyright"; }
field() { dpkg-query -W -f="\${$2}" "$1"; }

# fill TEMPLATE NAME=VALUE...: tools/licenses/TEMPLATE with each @NAME@
# replaced by its VALUE; fails on a @NAME@ left unfilled.
fill() {
  local template=$1 text pair
  shift
  text=$(<"tools/licenses/$template")
  for pair; do
    text=${text//"@${pair%%=*}@"/"${pair#*=}"}
  done
  if [[ $text =~ @[A-Z_]+@ ]]; then
    echo "release: tools/licenses/$template: ${BASH_REMATCH[0]} is not filled" >&2
    exit 1
  fi
  printf '%s\n' "$text"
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

# linux_facts ARCH: how ARCH's static game is built, and from what: its
# preset and folder, its compiler, the packages of its C library and of
# libstdc++, and the C library's headers. The cross presets read RPS_ARCH.
linux_facts() {
  if [ "$1" = "$host" ]; then
    preset=static
    dir=build/static
    compiler=g++
    libc=libc6-dev
    gcc=$(dpkg-query -W -f='${Package}\n' 'libstdc++-*-dev' | grep -v cross | sort -V | tail -n 1)
    include=/usr/include
  else
    local triplet
    triplet=$(awk -v arch="$1" '$1 == arch { print $2 }' cmake/architectures)
    export RPS_ARCH=$1
    preset=static-cross
    dir=build/static-$1
    compiler=g++-$triplet
    libc=libc6-dev-$1-cross
    gcc=$(dpkg-query -W -f='${Package}\n' "libstdc++-*-dev-$1-cross" | sort -V | tail -n 1)
    include=/usr/$triplet/include
  fi
}

# stage_linux ARCH STAGE NAME: STAGE/NAME, what ARCH's archive holds: the
# game, its manual page where the README finds it, the README, the
# licences, and in licenses/README what the GNU C Library's licence asks:
# the exact source, a route to it and a recipe that relinks the game.
stage_linux() {
  local arch=$1 stage=$2 name=$3 glibc package package_version source built routes recipe
  local route snapshot="" apt=""
  fresh "$stage"
  mkdir -p "$stage/$name/man" "$stage/$name/licenses"
  cp "$dir/rps" README.md LICENSE "$stage/$name/"
  cp man/rps.6 "$stage/$name/man/"
  cp /usr/share/common-licenses/LGPL-2.1 "$stage/$name/licenses/LGPL-2.1.txt"
  cp "$(copyright "$libc")" "$stage/$name/licenses/glibc-debian-copyright.txt"
  cp "$(copyright "$gcc")" "$stage/$name/licenses/gcc.txt"

  glibc=$(awk '$2 == "__GLIBC__" { major = $3 } $2 == "__GLIBC_MINOR__" { print major "." $3 }' \
    "$include/features.h")
  # The headers' version must be the package's, or the notice names another library.
  if [[ $(field "$libc" Version) != "$glibc"-* ]]; then
    echo "release: $include/features.h says glibc $glibc, $libc is $(field "$libc" Version)" >&2
    exit 1
  fi
  fill glibc.txt GLIBC_VERSION="$glibc" \
    GLIBC_NOTICE="$(sed -n '1,/\*\//{s|^/\* ||;s|^   ||;s|  \*/$||;p}' "$include/features.h")" \
    >"$stage/$name/licenses/glibc.txt"

  package=$(field "$libc" source:Package)
  package_version=$(field "$libc" source:Version)
  source="built from the source package $package $package_version."
  routes=("$package=$package_version")
  # A cross package is built from glibc's source by another source package,
  # which names that glibc in Built-Using.
  built=$(field "$libc" Built-Using | grep -o 'glibc (= [^)]*)' | sed 's/glibc (= \(.*\))/\1/' || true)
  if [ -n "$built" ]; then
    source="built by the source package $package $package_version
from the source package glibc $built, whose glibc-source it builds on."
    routes+=("glibc=$built")
  fi
  recipe="    tar -xzf rps-$version.tar.gz
    cd rps-$version"
  [ "$preset" = static ] || recipe+="
    export RPS_ARCH=$arch"
  recipe+="
    cmake --preset $preset
    cmake --build $dir"
  for route in "${routes[@]}"; do
    snapshot+="  https://snapshot.debian.org/package/${route%%=*}/${route#*=}/"$'\n'
    apt+=" $route"
  done
  fill linux.README LIBC="$libc" LIBC_VERSION="$(field "$libc" Version)" SOURCE="$source" \
    SNAPSHOT="${snapshot%$'\n'}" APT_SOURCE="${apt# }" GLIBC_VERSION="$glibc" \
    GCC="$gcc" GCC_VERSION="$(field "$gcc" Version)" \
    CONTACT="$(sed -n 's/^Maintainer: .*<\(.*\)>$/\1/p' debian/control)" VERSION="$version" \
    COMPILER="$compiler" BUILD_DIR="$dir" PRESET="$preset" RECIPE="$recipe" \
    >"$stage/$name/licenses/README"
}

# stage_windows STAGE NAME: STAGE/NAME, rps.exe, the README and the licences.
stage_windows() {
  fresh "$1"
  mkdir -p "$1/$2/licenses"
  cp build/windows/rps.exe README.md LICENSE "$1/$2/"
  cp "$(copyright mingw-w64-common)" "$1/$2/licenses/mingw-w64.txt"
  cp "$(copyright gcc-mingw-w64-base)" "$1/$2/licenses/gcc.txt"
  fill windows.README MINGW_VERSION="$(field mingw-w64-common Version)" \
    GCC_VERSION="$(field gcc-mingw-w64-base Version)" VERSION="$version" \
    >"$1/$2/licenses/README"
}

# stage_web STAGE NAME: STAGE/NAME, the site as the web build wrote it.
stage_web() {
  fresh "$1"
  cp -R build/web/site "$1/$2"
}

# check_static DIR: DIR/rps needs nothing of the system: no program
# interpreter and no shared library.
check_static() {
  if readelf -lW "$1/rps" | grep -q 'program interpreter' ||
    readelf -dW "$1/rps" | grep -q '(NEEDED)'; then
    echo "release: $1/rps is not static" >&2
    exit 1
  fi
}

[ -z "${SIGN:-}" ] || bash tools/sign.sh --check "$SIGN"
fresh "$out"
say "source"
bash tools/dist.sh "$out/rps-$version.tar.gz"

# The static builds: this machine's architecture with its own compiler,
# every other one of the table cross-built.
host=$(dpkg --print-architecture)
linux_archs=("$host")
while read -r arch _; do
  [ "$arch" = "$host" ] || linux_archs+=("$arch")
done < <(grep -v '^#' cmake/architectures)
for arch in "${linux_archs[@]}"; do
  name=rps-$version-linux-$arch
  say "$name"
  linux_facts "$arch"
  build "$preset" "$dir"
  stage_linux "$arch" "$dir/stage" "$name"
  pack "$dir/stage" "$name" tar.gz
  check_static "$dir/unpacked"
  suite "$preset"
done

name=rps-$version-windows-x86_64
say "$name"
build windows build/windows
stage_windows build/windows/stage "$name"
pack build/windows/stage "$name" zip
suite windows-zip "bash tools/with-wine.sh"

name=rps-$version-web
say "$name"
build web build/web
stage_web build/web/stage "$name"
pack build/web/stage "$name" zip
suite web-zip

# The packages: this machine's, with its tests in the build (unless only
# compared), and each architecture's whose C and C++ libraries are
# installed, as dh_shlibdeps needs them.
say "Debian packages"
if [ "$check" = yes ]; then
  bash tools/deb.sh >/dev/null
else
  DEB_BUILD_OPTIONS=nocheck bash tools/deb.sh >/dev/null
fi
debs=("build/deb/rps_${version}_$host.deb")
for arch in "${linux_archs[@]:1}"; do
  if installed "libc6:$arch" && installed "libstdc++6:$arch"; then
    bash tools/deb.sh "$arch" >/dev/null
    debs+=("build/deb/rps_${version}_$arch.deb")
  else
    say "no package for $arch: libc6:$arch and libstdc++6:$arch are not installed"
  fi
done
cp "${debs[@]}" "$out/"

(cd "$out" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
if [ -n "${SIGN:-}" ]; then
  bash tools/sign.sh "$out" "$SIGN"
fi
say "$out:"
(cd "$out" && ls -l)
