#!/usr/bin/env bash
# The toolchain that a Linux archive's notice names (tools/notice.sh's
# toolchain): each package whose files built and linked a static program,
# found from the headers that its depfile lists and the files that its link
# map loaded, at its installed version and from the apt source that
# publishes it; and a release that fails, saying why, when a package's
# installed files are not the package's (a changed header of the C library
# or of the kernel's), or when no apt source publishes the installed version.
set -euo pipefail
export LC_ALL=C LANGUAGE=
tools=$1
if ! command -v dpkg-query >/dev/null || ! command -v apt-cache >/dev/null; then
  echo "skipped: no dpkg and apt, whose packages the notices name"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tools/project.sh
. "$tools/project.sh"
# shellcheck source=tools/notice.sh
. "$tools/notice.sh"

expect() {
  echo "$*" >&2
  exit 1
}

# A program built as the static presets build the game: <cerrno> reaches
# the kernel's headers, <iostream> libstdc++'s. Its source's long absolute
# path puts it on a line of its own in the depfile, as the game's is.
source=$work/a-folder-whose-name-is-long-enough-to-wrap-the-depfile/p.cpp
mkdir "$(dirname "$source")"
printf '#include <cerrno>\n#include <iostream>\nint main() { std::cout << errno; }\n' >"$source"
(cd "$work" && g++ -std=c++17 -MD -MF p.d -c "$source" -o p.o && g++ -static -Wl,-Map=p.map p.o -o p)
named() { toolchain "$host" "$work/p.d" "$work/p.map" g++; }

found=$(named)
for package in 'g\+\+-[0-9]+' 'libc6-dev' 'libstdc\+\+-[0-9]+-dev' 'libgcc-[0-9]+-dev' 'binutils(-[a-z0-9-]+)?' \
  'linux-libc-dev'; do
  line=$(grep -E "^$package " <<<"$found") || expect "the toolchain names no $package: $found"
  read -r name version url suite <<<"$line"
  [ "$version" = "$(field "$name" Version)" ] || expect "$name is named at $version, but $(field "$name" Version) is installed"
  [[ $url == *://* && -n $suite ]] || expect "$name is named with no apt source: $line"
done

# A header that several architectures' libc6-dev hold alike is the one of
# the build's architecture: a build for this one names no other's.
other=$(grep -E '^[^ ]+:[a-z0-9]+ ' <<<"$found") && expect "a build for $host names other architectures' packages: $other"

# Each fault, planted by a command of that name found first on PATH: what
# it prints, and what the release must then say.
faults=(
  "apt-cache|the installed version of each package only in dpkg's status, as after a local build|no apt source publishes it"
  "dpkg|a changed header in libc6-dev|libc6-dev's installed files are not the package's"
  "dpkg|a changed header in linux-libc-dev, which the program reads through <cerrno>|linux-libc-dev's installed files are not the package's"
)
real_dpkg=$(command -v dpkg)
for fault in "${faults[@]}"; do
  IFS='|' read -r command what said <<<"$fault"
  rm -rf "${work:?}/bin"
  mkdir "$work/bin"
  case $command in
    apt-cache)
      cat >"$work/bin/apt-cache" <<'SHIM'
#!/bin/sh
shift
for package; do
  printf '%s:\n  Installed: %s\n  Version table:\n *** %s 100\n        100 /var/lib/dpkg/status\n' \
    "$package" "$(dpkg-query -W -f='${Version}' "$package")" "$(dpkg-query -W -f='${Version}' "$package")"
done
SHIM
      ;;
    dpkg)
      # The package named in the answer, or PACKAGE:<arch> where several
      # architectures' are installed.
      package=${said%%\'*}
      cat >"$work/bin/dpkg" <<SHIM
#!/bin/sh
case "\$1 \$2" in
  "--verify $package" | "--verify $package:"*)
    echo '??5??????   /usr/include/changed.h'
    exit 1
    ;;
esac
exec $real_dpkg "\$@"
SHIM
      ;;
  esac
  chmod +x "$work/bin/$command"
  if said_now=$(PATH="$work/bin:$PATH" named 2>&1); then
    expect "with $what, the toolchain was still named: $said_now"
  fi
  grep -qF "$said" <<<"$said_now" || expect "with $what, the release said: $said_now"
done

# A build with no record of what it read cannot be told.
: >"$work/empty.d"
if said_now=$(toolchain "$host" "$work/empty.d" "$work/p.map" g++ 2>&1); then
  expect "with an empty depfile, the toolchain was still named: $said_now"
fi
grep -qF "the build wrote no record of what it read" <<<"$said_now" || expect "with an empty depfile, the release said: $said_now"
echo "the toolchain named from what the build read, at its installed versions and sources;" \
  "changed headers, an unpublished version and a missing record refused"
