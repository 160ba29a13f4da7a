#!/usr/bin/env bash
# tools/release.sh: writes build/release/, the files of a release page:
#   rps-<version>.tar.gz                  the source (make dist)
#   rps-<version>-linux-<arch>.tar.gz     a static, stripped rps for this
#                                         machine and each row of
#                                         cmake/architectures
#   rps-<version>-windows-x86_64.zip      rps.exe
#   rps-<version>-web.zip                 the site, for any static host
#   rps_<version>_<arch>.deb              the packages that build here
#   SHA256SUMS                            and SHA256SUMS.asc when SIGN names a key
# Each archive is unpacked again and the end-to-end suite run on what it
# holds (under qemu with no libraries of the target's, Wine, Node) before it
# is listed; RPS_RELEASE_CHECK=no leaves the suites out, for a second build
# that is only compared. Fixed times (the changelog's), owners and order:
# the same bytes from any clone.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/project.sh

jobs=${JOBS:-$(sh tools/jobs.sh)}
check=${RPS_RELEASE_CHECK:-yes}
version=$(project_version)
SOURCE_DATE_EPOCH=$(changelog_epoch)
export SOURCE_DATE_EPOCH
out=$PWD/build/release
rm -rf "$out"
mkdir -p "$out"
say() { echo "release: $*"; }

# pack_tar DIR NAME: DIR/NAME as $out/NAME.tar.gz.
pack_tar() {
  tar --create --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go=rX --format=gnu -C "$1" "$2" | gzip -9n >"$out/$2.tar.gz"
}

# pack_zip DIR NAME: DIR/NAME as $out/NAME.zip, its entries in name order.
pack_zip() {
  chmod -R u+rwX,go=rX "$1/$2"
  (cd "$1" && find "$2" | LC_ALL=C sort | zip -q -X -@ "$out/$2.zip")
  strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$out/$2.zip"
}

# unpack ARCHIVE DIR: what a user gets from ARCHIVE, its top folder
# dropped, in a new DIR.
unpack() {
  fresh "$2"
  case $1 in
    *.tar.gz) tar -xzf "$1" -C "$2" --strip-components=1 ;;
    *.zip)
      local top
      top=$(mktemp -d)
      unzip -q "$1" -d "$top"
      mv "$top"/*/* "$2"/
      rm -rf "$top"
      ;;
  esac
}

# build PRESET: the game configured and built as PRESET has it.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" --parallel "$jobs" >/dev/null
}

# fresh DIR: DIR, new and empty.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
}

# suite PRESET [WRAPPER]: the developer build's end-to-end tests, run as the
# test preset PRESET has them, against an unpacked game.
suite() {
  [ "$check" = yes ] || return 0
  build dev
  ${2:+$2} ctest --preset "$1" --parallel "$jobs"
}

# A package's licence notice as Debian ships it, and its version.
copyright() { echo "/usr/share/doc/$1/copyright"; }
version_of() { dpkg-query -W -f='${Version}' "$1"; }

say "source"
make dist >/dev/null
cp "build/rps-$version.tar.gz" "$out/"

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
  if [ "$arch" = "$host" ]; then
    preset=static
    dir=build/static
    libc=libc6-dev
    gcc=$(dpkg-query -W -f='${Package}\n' 'libstdc++-*-dev' | grep -v cross | sort -V | tail -n 1)
  else
    preset=static-cross
    dir=build/static-$arch
    export RPS_ARCH=$arch
    libc=libc6-dev-$arch-cross
    gcc=$(dpkg-query -W -f='${Package}\n' "libstdc++-*-dev-$arch-cross" | sort -V | tail -n 1)
  fi
  build "$preset"
  stage=$dir/stage
  fresh "$stage"
  mkdir -p "$stage/$name/licenses"
  cp "$dir/rps" man/rps.6 README.md LICENSE "$stage/$name/"
  cp "$(copyright "$libc")" "$stage/$name/licenses/glibc.txt"
  cp "$(copyright "$gcc")" "$stage/$name/licenses/gcc.txt"
  cat >"$stage/$name/licenses/README" <<EOF
This rps is linked statically, so that it runs on any Linux for its CPU with
nothing installed. It holds, besides the game (LICENSE, the MIT licence):

- the GNU C Library, from Debian's $libc $(version_of "$libc"), under the
  GNU Lesser General Public License 2.1 or later: glibc.txt;
- GCC's libstdc++ and libgcc, from Debian's $gcc $(version_of "$gcc"),
  under the GNU General Public License 3 with the GCC Runtime Library
  Exception: gcc.txt.

The LGPL lets you relink the game with a changed GNU C Library. All that
takes is public: the game's whole source is rps-$version.tar.gz, beside this
archive on the release page, and its build recipe is in it. There,
RPS_ARCH=$arch cmake --preset ${preset} and cmake --build --preset ${preset}
build this very program, and
CMAKE_FIND_ROOT_PATH or the compiler's --sysroot points it at another C
library. Debian's source of the library, as built into this one, is
apt-get source $libc=$(version_of "$libc").
EOF
  pack_tar "$stage" "$name"

  unpack "$out/$name.tar.gz" "$dir/unpacked"
  # No program interpreter and no shared library: it needs nothing of the system.
  if readelf -lW "$dir/unpacked/rps" | grep -q 'program interpreter' ||
    readelf -dW "$dir/unpacked/rps" | grep -q '(NEEDED)'; then
    echo "release: $name: rps is not static" >&2
    exit 1
  fi
  suite "$preset"
done

name=rps-$version-windows-x86_64
say "$name"
build windows
stage=build/windows/stage
fresh "$stage"
mkdir -p "$stage/$name/licenses"
cp build/windows/rps.exe README.md LICENSE "$stage/$name/"
cp "$(copyright mingw-w64-common)" "$stage/$name/licenses/mingw-w64.txt"
cp "$(copyright gcc-mingw-w64-base)" "$stage/$name/licenses/gcc.txt"
cat >"$stage/$name/licenses/README" <<EOF
This rps.exe is linked statically, so that it needs no DLL beyond Windows'
own. It holds, besides the game (LICENSE, the MIT licence):

- the MinGW-w64 runtime and its winpthreads, from Debian's mingw-w64
  $(version_of mingw-w64-common), under the licences in mingw-w64.txt;
- GCC's libstdc++ and libgcc, from Debian's gcc-mingw-w64
  $(version_of gcc-mingw-w64-base), under the GNU General Public License 3
  with the GCC Runtime Library Exception: gcc.txt.

The game's whole source is rps-$version.tar.gz, beside this archive on the
release page.
EOF
pack_zip "$stage" "$name"
unpack "$out/$name.zip" build/windows/unpacked
suite windows-zip "bash tools/with-wine.sh"

name=rps-$version-web
say "$name"
build web
stage=build/web/stage
fresh "$stage"
cp -R build/web/site "$stage/$name"
pack_zip "$stage" "$name"
unpack "$out/$name.zip" build/web/unpacked
suite web-zip

# The packages: this machine's, with its tests in the build (unless only
# compared), and each architecture's whose C and C++ libraries are
# installed, as dh_shlibdeps needs them.
say "Debian packages"
if [ "$check" = yes ]; then
  make deb >/dev/null
else
  DEB_BUILD_OPTIONS=nocheck make deb >/dev/null
fi
debs=("build/deb/rps_${version}_$host.deb")
for arch in "${linux_archs[@]:1}"; do
  if installed "libc6:$arch" && installed "libstdc++6:$arch"; then
    make deb ARCH="$arch" >/dev/null
    debs+=("build/deb/rps_${version}_$arch.deb")
  else
    say "no package for $arch: libc6:$arch and libstdc++6:$arch are not installed"
  fi
done
cp "${debs[@]}" "$out/"

(cd "$out" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
if [ -n "${SIGN:-}" ]; then
  bash tools/sign.sh "$out/SHA256SUMS" "$SIGN"
fi
say "$out:"
(cd "$out" && ls -l)
