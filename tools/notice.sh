#!/usr/bin/env bash
# tools/notice.sh, sourced: what a release's notices say of how each
# archive was built, from the files that the build itself read: the Debian
# packages that hold them, at the versions installed and from the apt
# sources that publish them (toolchain), and the licences, the source offer
# and the relink recipe that an archive's licenses/ holds (stage_linux,
# stage_windows). tools/release.sh writes the downloads with it, and
# tests/check_toolchain.sh tries it alone. Reads tools/project.sh's helpers
# and sets host and distribution, this machine's.
host=$(dpkg --print-architecture)
distribution=$(. /etc/os-release && echo "$PRETTY_NAME")

fail() {
  echo "release: $*" >&2
  exit 1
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

# The address of the written offer of the source (tools/contact.sh).
contact_address() {
  local contact
  contact=$(bash tools/contact.sh) || exit 1
  contact=${contact##*<}
  echo "${contact%>}"
}

# compiler DIR: sets the caller's array cxx to the C++ compiler that CMake
# found for the build in DIR and the options that the toolchain file gives
# it (the C library's paths).
compiler() {
  read -ra cxx <<<"$(sed -n 's/^set(CMAKE_CXX_COMPILER\(_ARG1\)\{0,1\} "\(.*\)")$/\2/p' \
    "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake | paste -sd ' ')"
}

# owners ARCH FILE...: the Debian packages that hold each FILE and each link
# on the way to it (c++ is an alternative that no package holds; g++ holds
# the g++ it leads to), one a line, this machine's architecture left unsaid
# (another's kept: libc6-dev:arm64). A file that one package holds for
# several architectures (features.h, in libc6-dev:amd64 and
# libc6-dev:arm64 where both are installed) is ARCH's where ARCH's holds it:
# the build for ARCH read it as that one's.
# One dpkg-query for them all, since each call reads dpkg's whole file list.
owners() {
  local arch=$1 file target chains=() chain paths=() held held_paths path found
  shift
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
  held=$(dpkg-query -S "${paths[@]}" 2>/dev/null | grep -v '^diversion ' |
    awk -F': ' -v arch="$arch" '{ n = split($1, by, ", "); for (i = 1; i <= n; i++) if (by[i] ~ (":" arch "$")) $1 = by[i]; print }' OFS=': ') || true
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

# read_files DEPFILE MAP: the files, one a line, that a build read of the
# system: the headers that the compiler's DEPFILE lists after the source
# itself, and the objects and archives that the LOAD lines of the linker's
# MAP name (the game's own object, a relative path, left out).
read_files() {
  if [ ! -s "$1" ] || [ ! -s "$2" ]; then
    fail "no $1 or no $2: the build wrote no record of what it read"
  fi
  sed 's/\\$//' "$1" | tr ' ' '\n' | awk 'NF { if (target) { if (n++ && /^\//) print } else if (/:$/) target = 1 }'
  sed -n 's|^LOAD \(/.*\)$|\1|p' "$2"
}

# toolchain ARCH DEPFILE MAP CXX [OPTION...]: the packages whose files built
# a static game for ARCH, as "PACKAGE VERSION URL SUITE" lines: CXX's driver and the
# programs it runs (cc1plus, collect2, as, ld), and every file that the
# build read (read_files DEPFILE MAP): the headers of libstdc++, the C
# library and the kernel, crt1.o, libc.a, libstdc++.a, libgcc. Fails when
# one's installed files are not the package's (dpkg --verify), or when no
# apt source publishes the installed version: the notice would then name a
# build that no one can repeat.
toolchain() {
  local arch=$1 depfile=$2 map=$3 cxx query file files read packages package version changed pairs=() pair from line
  shift 3
  cxx=("$@")
  files=("$(command -v "${cxx[0]}")")
  for query in cc1plus collect2 as ld; do
    file=$("${cxx[@]}" -print-prog-name="$query")
    [[ $file == /* ]] || file=$(command -v "$file") || fail "${cxx[0]} runs $query, which is not on the PATH"
    files+=("$file")
  done
  read=$(read_files "$depfile" "$map") || exit 1
  mapfile -t -O ${#files[@]} files <<<"$read"
  packages=$(owners "$arch" "${files[@]}" | sort -u)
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

# installed_now [PACKAGE...]: each PACKAGE as "NAME:ARCH VERSION", or with
# none every package that dpkg knows: the form of DIR/installed, the record
# of what was installed as a build began.
installed_now() {
  local package
  [ $# -gt 0 ] || { dpkg-query -W -f='${Package}:${Architecture} ${Version}\n'; return; }
  for package; do
    dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' "$(dpkg_name "$package")"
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

# stage_linux ARCH DIR PRESET STAGE NAME: STAGE/NAME, what ARCH's archive
# holds, built as PRESET in DIR: the game, its manual page where the README
# finds it, the README, the licences, and in licenses/README what the GNU C
# Library's licence asks: the exact source, a route to it and a recipe that
# relinks the game with exactly the toolchain that built it. Fails when a
# package of that toolchain is not as DIR/installed, written when the build
# began, lists it.
stage_linux() {
  local arch=$1 dir=$2 preset=$3 stage=$4 name=$5 cxx tools glibc libc stdcxx libgcc header features package package_version
  local source built routes recipe route snapshot="" apt="" fixes="" newest cves cve_list reach sources commands
  local cve studied unstudied
  local foreign row line
  fresh "$stage"
  mkdir -p "$stage/$name/man" "$stage/$name/licenses"
  cp "$dir/rps" README.md LICENSE "$stage/$name/"
  cp man/rps.6 "$stage/$name/man/"
  compiler "$dir"
  tools=$(toolchain "$arch" "$dir/CMakeFiles/rps.dir/src/rps.cpp.o.d" "$dir/rps.map" "${cxx[@]}")
  while read -r package _; do
    line=$(installed_now "$package")
    grep -qxF -- "$line" "$dir/installed" ||
      fail "$package changed while $name was built: $line now, but when it began:" \
        "$(grep "^${line%% *} " "$dir/installed" || echo "not installed")"
  done <<<"$tools"
  libc=$(owners "$arch" "$("${cxx[@]}" -print-file-name=libc.a)")
  stdcxx=$(owners "$arch" "$("${cxx[@]}" -print-file-name=libstdc++.a)")
  libgcc=$(owners "$arch" "$("${cxx[@]}" -print-libgcc-file-name)")
  cp /usr/share/common-licenses/LGPL-2.1 "$stage/$name/licenses/LGPL-2.1.txt"
  cp /usr/share/common-licenses/GPL-3 "$stage/$name/licenses/GPL-3.txt"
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
  owners "$arch" "$features" | grep -qxF -- "$libc" || fail "$features, which the game includes, is not $libc's"
  if [[ $(field "$libc" Version) != "$glibc"-* ]]; then
    fail "$features says glibc $glibc, $libc is $(field "$libc" Version)"
  fi
  fill glibc.txt GLIBC_VERSION="$glibc" \
    COPYRIGHT_OPENING="$(head -n 1 "$(copyright "$libc")")" \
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
    # The table tells those of Debian 12's C libraries, where releases are
    # made; a test build elsewhere says which of its CVEs it cannot tell.
    studied=("${cve_list[@]}")
    unstudied=()
    if ! on_release_system; then
      studied=()
      for cve in "${cve_list[@]}"; do
        if grep -q "^$cve " tools/licenses/glibc-cves; then studied+=("$cve"); else unstudied+=("$cve"); fi
      done
    fi
    if [ ${#studied[@]} -gt 0 ]; then
      reach=$(bash tools/glibc-cves.sh "$dir/rps.map" "${studied[@]}") || exit 1
      fixes+=$'\n\n'"Which of them the code of this rps holds, as the map of its link shows:"$'\n\n'"$reach"
    fi
    if [ ${#unstudied[@]} -gt 0 ]; then
      fixes+=$'\n\n'"$(fold -s -w 76 <<<"Whether it holds the code of ${unstudied[*]} this test build does not tell: tools/licenses/glibc-cves studies the CVEs of Debian 12's C libraries, where releases are made." | sed 's/ $//')"
    fi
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
    cmake --workflow --preset $preset"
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

# stage_windows STAGE NAME: STAGE/NAME, rps.exe, the README and the
# licences, as the compiler of build/windows built it. Its thread model
# decides what it links: win32's libstdc++ uses Windows' own threads, and
# posix's links MinGW-w64's winpthreads in.
stage_windows() {
  local cxx model winpthreads="" note
  compiler build/windows
  model=$("${cxx[@]}" -v 2>&1 | sed -n 's/^Thread model: //p')
  case $model in
    win32) note=$': its libstdc++ uses\nWindows\' own threads, and links no winpthreads' ;;
    posix)
      winpthreads=" and its winpthreads"
      note=$': its libstdc++ uses\nwinpthreads, linked in with it'
      ;;
    *) fail "${cxx[0]} has the thread model '${model}', which this notice does not know" ;;
  esac
  fresh "$1"
  mkdir -p "$1/$2/licenses"
  cp build/windows/rps.exe README.md LICENSE "$1/$2/"
  cp "$(copyright mingw-w64-common)" "$1/$2/licenses/mingw-w64.txt"
  cp "$(copyright gcc-mingw-w64-base)" "$1/$2/licenses/gcc.txt"
  cp /usr/share/common-licenses/GPL-3 "$1/$2/licenses/GPL-3.txt"
  fill windows.README MINGW_VERSION="$(field mingw-w64-common Version)" \
    GCC_VERSION="$(field gcc-mingw-w64-base Version)" VERSION="$version" \
    WINPTHREADS="$winpthreads" COMPILER="$(basename "$(realpath "$(command -v "${cxx[0]}")")")" \
    THREAD_MODEL="$model" THREADS_NOTE="$note" >"$1/$2/licenses/README"
}
