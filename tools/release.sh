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
fail() {
  echo "release: $*" >&2
  exit 1
}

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

# A Debian package's facts: the name that dpkg takes for it (this
# machine's architecture named where a package is installed for several,
# libc6-dev and libc6-dev:arm64, as a name without one means), its licence
# notice as Debian ships it, and a field of its record (Version,
# source:Package, Built-Using, ...).
dpkg_name() {
  if [[ $1 != *:* ]] && dpkg-query -W "$1:$host" >/dev/null 2>&1; then echo "$1:$host"; else echo "$1"; fi
}
copyright() { echo "/usr/share/doc/${1%%:*}/copyright"; }
field() { dpkg-query -W -f="\${$2}" "$(dpkg_name "$1")"; }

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

# compiler DIR: sets the caller's array cxx to the C++ compiler that CMake
# found for the build in DIR and the options that the toolchain file gives
# it (the C library's paths).
compiler() {
  read -ra cxx <<<"$(sed -n 's/^set(CMAKE_CXX_COMPILER\(_ARG1\)\{0,1\} "\(.*\)")$/\2/p' \
    "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake | paste -sd ' ')"
}

# owners FILE...: the Debian packages that hold each FILE and each link on
# the way to it (c++ is an alternative that no package holds; g++ holds the
# g++ it leads to), one a line, this machine's architecture left unsaid
# (another's kept: libc6-dev:arm64).
# One dpkg-query for them all, since each call reads dpkg's whole file list.
owners() {
  local file target chains=() chain paths=() held held_paths path found
  for file in "$@"; do
    chain=
    while :; do
      file=$(realpath -s "$file")
      chain+=$file$'\n'
      paths+=("$file")
      [ -L "$file" ] || break
      target=$(readlink "$file")
      [[ $target == /* ]] || target=$(dirname "$file")/$target
      file=$target
    done
    chains+=("$chain")
  done
  held=$(dpkg-query -S "${paths[@]}" 2>/dev/null | grep -v '^diversion ') || true
  held_paths=$(awk -F': ' '{ print $NF }' <<<"$held")
  for chain in "${chains[@]}"; do
    found=
    while read -r path; do
      grep -qxF -- "$path" <<<"$held_paths" && found=yes
    done <<<"${chain%$'\n'}"
    [ -n "$found" ] || fail "no Debian package holds ${chain%%$'\n'*}, which the build used"
  done
  sed -e 's/: .*//' -e 's/, /\n/g' <<<"$held" | sed "s/:$host\$//"
}

# origins PACKAGE=VERSION...: for each PACKAGE, the first apt source that
# publishes it at VERSION, as "PACKAGE URL SUITE"; no line for one that none
# does. One apt-cache call for them all, since each call takes seconds.
origins() {
  apt-cache policy "${@%%=*}" | awk -v pairs="$*" '
    BEGIN { n = split(pairs, pair, " "); for (i = 1; i <= n; i++) { split(pair[i], kv, "="); want[kv[1]] = kv[2] } }
    /^[^ ]/ { name = $0; sub(/:$/, "", name); here = 0; next }
    /^ \*\*\* / { here = ($2 == want[name]); next }
    /^     [^ ]/ { here = ($1 == want[name]); next }
    here && $2 ~ /:\/\// && !(name in found) { sub("/.*", "", $3); print name, $2, $3; found[name] = 1 }'
}

# toolchain CXX [OPTION...]: the packages whose files CXX, given OPTIONs,
# builds and links a static game with (its driver and passes, binutils, the
# C library, libstdc++, libgcc), as "PACKAGE VERSION URL SUITE" lines.
# Fails when one's installed files are not the package's (dpkg --verify),
# or when no apt source publishes the installed version: the notice would
# then name a build that no one can repeat.
toolchain() {
  local cxx=("$@") query file files packages package version changed pairs=() pair from line
  files=("$(command -v "${cxx[0]}")")
  for query in -print-prog-name=cc1plus -print-prog-name=collect2 -print-prog-name=as \
    -print-prog-name=ld -print-file-name=crt1.o -print-file-name=libc.a \
    -print-file-name=libstdc++.a -print-libgcc-file-name -print-file-name=libgcc_eh.a; do
    file=$("${cxx[@]}" "$query")
    [[ $file == /* ]] || file=$(command -v "$file")
    files+=("$file")
  done
  packages=$(owners "${files[@]}" | sort -u)
  for package in $packages; do
    version=$(field "$package" Version)
    changed=$(dpkg --verify "$(dpkg_name "$package")" 2>&1) || true
    [ -z "$changed" ] || fail "$package's installed files are not the package's: $changed"
    pairs+=("$package=$version")
  done
  from=$(origins "${pairs[@]}")
  for pair in "${pairs[@]}"; do
    package=${pair%%=*}
    version=${pair#*=}
    line=$(grep "^$package " <<<"$from") || fail "$package $version is installed, but no apt source publishes it," \
      "so no one could install what built this release (apt-get update, or install a published version)"
    echo "$package $version ${line#* }"
  done
}

# included HEADER FILE: the path of FILE (bits/stl_algo.h, features.h) that
# the compiler of stage_linux, cxx, reads first for #include HEADER.
included() {
  local path
  path=$(printf '#include %s\n' "$1" | "${cxx[@]}" -std=c++17 -xc++ -E -H -o /dev/null - 2>&1 |
    sed -n "s|^\.* \(/.*/${2//./\\.}\)$|\1|p" | head -n 1)
  [ -n "$path" ] || fail "${cxx[0]} includes no $2 for #include $1"
  echo "$path"
}

# stage_linux ARCH STAGE NAME: STAGE/NAME, what ARCH's archive holds: the
# game, its manual page where the README finds it, the README, the
# licences, and in licenses/README what the GNU C Library's licence asks:
# the exact source, a route to it and a recipe that relinks the game with
# exactly the toolchain that built it. Fails when that toolchain is not
# the one that was installed when the build began.
stage_linux() {
  local arch=$1 stage=$2 name=$3 cxx tools glibc libc stdcxx libgcc header features package package_version
  local source built routes recipe route snapshot="" apt="" fixes="" newest cves cve_list reach sources commands
  local foreign row
  fresh "$stage"
  mkdir -p "$stage/$name/man" "$stage/$name/licenses"
  cp "$dir/rps" README.md LICENSE "$stage/$name/"
  cp man/rps.6 "$stage/$name/man/"
  compiler "$dir"
  tools=$(toolchain "${cxx[@]}")
  [ "$tools" = "$(cat "$dir/toolchain")" ] ||
    fail "the toolchain changed while $name was built: $(diff <(echo "$tools") "$dir/toolchain" || true)"
  libc=$(owners "$("${cxx[@]}" -print-file-name=libc.a)")
  stdcxx=$(owners "$("${cxx[@]}" -print-file-name=libstdc++.a)")
  libgcc=$(owners "$("${cxx[@]}" -print-libgcc-file-name)")
  cp /usr/share/common-licenses/LGPL-2.1 "$stage/$name/licenses/LGPL-2.1.txt"
  cp "$(copyright "$libc")" "$stage/$name/licenses/glibc-debian-copyright.txt"
  cp "$(copyright "$stdcxx")" "$stage/$name/licenses/gcc.txt"
  # The STL's notices, from the very header the game was compiled with.
  header=$(included '<algorithm>' bits/stl_algo.h)
  fill stl.txt HEADER="${header#"${header%/*/*/*/*}/"}" \
    STL_NOTICE="$(sed -n '/Copyright (c) 1994/,/\*\//p' "$header" | sed -e '/^ \*\/$/d' -e 's|^ \* \{0,1\}||')" \
    >"$stage/$name/licenses/stl.txt"

  # The C library's headers, as the compiler finds them for the game.
  features=$(included '<cstdlib>' features.h)
  glibc=$(awk '$2 == "__GLIBC__" { major = $3 } $2 == "__GLIBC_MINOR__" { print major "." $3 }' "$features")
  # The headers must be the package's, or the notice names another library.
  owners "$features" | grep -qxF -- "$libc" || fail "$features, which the game includes, is not $libc's"
  if [[ $(field "$libc" Version) != "$glibc"-* ]]; then
    fail "$features says glibc $glibc, $libc is $(field "$libc" Version)"
  fi
  fill glibc.txt GLIBC_VERSION="$glibc" \
    GLIBC_NOTICE="$(sed -n '1,/\*\//{s|^/\* ||;s|^   ||;s|  \*/$||;p}' "$features")" \
    >"$stage/$name/licenses/glibc.txt"

  package=$(field "$libc" source:Package)
  package_version=$(field "$libc" source:Version)
  source="built from the source package $package $package_version."
  routes=("$package=$package_version")
  built=$package_version
  # A cross package is built from glibc's source by another source package,
  # which names that glibc in Built-Using.
  if [ "$package" != glibc ]; then
    built=$(field "$libc" Built-Using | grep -o 'glibc (= [^)]*)' | sed 's/glibc (= \(.*\))/\1/')
    source="built by the source package $package $package_version
from the source package glibc $built, whose glibc-source it builds on."
    routes+=("glibc=$built")
  fi
  # What a glibc older than this machine's own lacks: the CVEs that Debian's
  # changelog names since, the security updates that reached only the newer.
  newest=$(field "libc6-dev:$host" Version)
  if dpkg --compare-versions "$built" lt "$newest"; then
    cves=$(zcat /usr/share/doc/libc6-dev/changelog.Debian.gz | sed -n "1,/^glibc ($built)/p" |
      grep -o 'CVE-[0-9]*-[0-9]*' | sort -u -V | tr '\n' ' ')
    fixes=$'\n\n'"$(fold -s -w 76 <<<"This C library is glibc $built, as Debian's cross toolchain for $arch has it. It lacks the security fixes of Debian's glibc since then, up to $newest (which the $host archive has, and each archive whose licenses/README names libc6-dev:<arch>): ${cves% }." | sed 's/ $//')"
    # Which of them this very rps holds, from the map of its link.
    read -ra cve_list <<<"$cves"
    reach=$(bash tools/glibc-cves.sh "$dir/rps.map" "${cve_list[@]}") || exit 1
    fixes+=$'\n\n'"Which of them the code of this rps holds, as the map of its link shows:"$'\n\n'"$reach"
  fi
  # The README's table marks with * each file whose C library lacks them,
  # as a release on Debian 12 builds them.
  row=$(grep -F "| \`rps-<version>-linux-$arch.tar.gz\` |" README.md) ||
    fail "README.md's table has no row for $name"
  if ! on_release_system; then
    :
  elif [ -n "$fixes" ] && [[ $row != *' * |' ]]; then
    if [ "$arch" != "$host" ] && ! installed "libc6-dev:$arch"; then
      fail "$name links the cross compiler's C library, which lacks security fixes, as libc6-dev:$arch" \
        "is not installed: install it (sudo apt-get install \$(ARCH=$arch tools/need release-libc), once" \
        "dpkg has the architecture, as HACKING.md's Releases says), or mark README.md's row with *"
    fi
    fail "$name's C library lacks security fixes, but README.md's table does not mark it with *"
  elif [ -z "$fixes" ] && [[ $row == *' * |' ]]; then
    fail "README.md's table marks $name with * (a C library without the security fixes), but it has them"
  fi
  for route in "${routes[@]}"; do
    snapshot+="  https://snapshot.debian.org/package/${route%%=*}/${route#*=}/"$'\n'
    apt+=" $route"
  done
  # A package of another architecture needs that architecture added to dpkg.
  foreign=$(awk '{ print $1 }' <<<"$tools" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u)
  recipe=
  for package in $foreign; do
    recipe+="    dpkg --add-architecture $package"$'\n'
  done
  recipe+="    apt-get update
    apt-get install -y --no-install-recommends cmake make"
  while read -r package package_version _; do
    recipe+=" $package=$package_version"
  done <<<"$tools"
  recipe+="
    tar -xzf rps-$version.tar.gz
    cd rps-$version"
  [ "$preset" = static ] || recipe+="
    export RPS_ARCH=$arch"
  recipe+="
    cmake --preset $preset
    cmake --build $dir"
  sources=$(awk '{ print $3, $4 }' <<<"$tools" | sort -u)
  fill linux.README LIBC="$libc" LIBC_VERSION="$(field "$libc" Version)" SOURCE="$source" \
    SNAPSHOT="${snapshot%$'\n'}" APT_SOURCE="${apt# }" GLIBC_VERSION="$glibc" \
    LIBSTDCXX="$stdcxx" LIBSTDCXX_VERSION="$(field "$stdcxx" Version)" \
    LIBGCC="$libgcc" LIBGCC_VERSION="$(field "$libgcc" Version)" LIBC_FIXES="$fixes" \
    DISTRIBUTION="$distribution" HOST="$host" \
    TOOLCHAIN="$(awk '{ printf "  %-36s %-24s %s\n", $1, $2, $4 }' <<<"$tools" | sed 's/ *$//')" \
    SOURCES="$(awk '{ print "  deb " $1 " " $2 " main" }' <<<"$sources")" \
    SNAPSHOT_SOURCES="$(awk '{ n = split($1, path, "/"); print "  deb [check-valid-until=no] https://snapshot.debian.org/archive/" path[n] "/TIME/ " $2 " main" }' <<<"$sources")" \
    CONTACT="$(contact_address)" VERSION="$version" \
    BUILD_DIR="$dir" PRESET="$preset" RECIPE="$recipe" \
    >"$stage/$name/licenses/README"
  # Whoever runs the recipe takes the lines indented by four spaces.
  commands=$'\n'$recipe
  commands=${commands//$'\n    '/$'\n'}
  [ "$(sed -n 's/^    //p' "$stage/$name/licenses/README")" = "${commands#$'\n'}" ] ||
    fail "$name: licenses/README has lines indented as its recipe's that are not the recipe"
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

# The address of the written offer of the source (tools/contact.sh).
contact_address() {
  local contact
  contact=$(bash tools/contact.sh) || exit 1
  contact=${contact##*<}
  echo "${contact%>}"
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
  local tree not_a_release uncommitted=no new=$out.new
  not_a_release=$(preflight)
  if [ -n "$not_a_release" ]; then
    [ -z "${SIGN:-}" ] || fail "SIGN=: this would be no release, and is not signed:"$'\n'"$not_a_release"
    say "a test build, not a release:"$'\n'"$not_a_release"
  fi
  [[ $not_a_release != *"uncommitted changes"* ]] || uncommitted=yes
  [ -z "${SIGN:-}" ] || bash tools/sign.sh --check "$SIGN"
  # The page's npm packages, once nothing refused the release.
  make --no-print-directory web/node_modules/.package-lock.json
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
  # The page's npm packages are no source of the game; the tree uses these.
  [ ! -d web/node_modules ] || ln -s "$PWD/web/node_modules" "$tree/rps-$version/web/node_modules"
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

# inner: in the unpacked source tarball, every download but the tarball,
# written into RPS_RELEASE_INTO.
inner() {
  # This tree is the tarball's: packed again, it gives the same bytes.
  bash tools/dist.sh "build/rps-$version.tar.gz"
  cmp "build/rps-$version.tar.gz" "$out/rps-$version.tar.gz" ||
    fail "the unpacked source tarball packs to other bytes than the tarball"

  # The static builds: this machine's architecture with its own compiler,
  # every other one of the table cross-built.
  local arch name debs cxx linux_archs=("$host")
  while read -r arch _; do
    [ "$arch" = "$host" ] || linux_archs+=("$arch")
  done < <(grep -v '^#' cmake/architectures)
  for arch in "${linux_archs[@]}"; do
    name=rps-$version-linux-$arch
    say "$name"
    linux_facts "$arch"
    cmake --preset "$preset" >/dev/null
    compiler "$dir"
    toolchain "${cxx[@]}" >"$dir/toolchain"
    cmake --build "$dir" --parallel "$jobs" >/dev/null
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
  # The suite plays the module that the page loads, as the zip holds it.
  local module
  module=$(find build/web/unpacked -maxdepth 1 -name 'rps.*.wasm')
  if [ -z "$module" ] || [ "$(wc -l <<<"$module")" != 1 ]; then
    fail "the web zip holds not one module rps.<hash>.wasm but: ${module:-none}"
  fi
  fresh build/web/shipped
  cp "$module" build/web/shipped/rps.wasm
  suite web-zip

  # The packages: this machine's, with its tests in the build, and each
  # architecture's whose C and C++ libraries are installed, as dh_shlibdeps
  # needs them; lintian checks each (a build only compared is neither
  # tested nor checked).
  say "Debian packages"
  local lint=yes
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
  cp "${debs[@]}" "$out/"
}

host=$(dpkg --print-architecture)
distribution=$(. /etc/os-release && echo "$PRETTY_NAME")
# Run, not sourced (tests/check_toolchain.sh sources it for its functions).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ -n "${RPS_RELEASE_INTO:-}" ]; then
    inner
  else
    outer
  fi
fi
