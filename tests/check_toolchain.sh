#!/usr/bin/env bash
# The toolchain that a Linux archive's notice names (tools/release.sh's
# toolchain): each package that g++ builds and links a static game with, at
# its installed version and from the apt source that publishes it; and a
# release that fails, saying why, when a package's installed files are not
# the package's, or when no apt source publishes the installed version.
set -euo pipefail
export LC_ALL=C LANGUAGE=
tools=$1
if ! command -v dpkg-query >/dev/null || ! command -v apt-cache >/dev/null; then
  echo "skipped: no dpkg and apt, whose packages the notices name"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its functions, and nothing run.
# shellcheck source=tools/release.sh
. "$tools/release.sh"

expect() {
  echo "$*" >&2
  exit 1
}

found=$(toolchain g++)
for package in 'g\+\+-[0-9]+' 'libc6-dev' 'libstdc\+\+-[0-9]+-dev' 'libgcc-[0-9]+-dev' 'binutils(-[a-z0-9-]+)?'; do
  line=$(grep -E "^$package " <<<"$found") || expect "the toolchain names no $package: $found"
  read -r name version url suite <<<"$line"
  [ "$version" = "$(field "$name" Version)" ] || expect "$name is named at $version, but $(field "$name" Version) is installed"
  [[ $url == *://* && -n $suite ]] || expect "$name is named with no apt source: $line"
done

# Each fault, planted by a command of that name found first on PATH: what
# it prints, and what the release must then say.
faults=(
  "apt-cache|the installed version of each package only in dpkg's status, as after a local build|no apt source publishes it"
  "dpkg|a changed file in libc6-dev|libc6-dev's installed files are not the package's"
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
      cat >"$work/bin/dpkg" <<SHIM
#!/bin/sh
# libc6-dev, or libc6-dev:<arch> where several architectures' are installed.
case "\$1 \$2" in
  "--verify libc6-dev" | "--verify libc6-dev:"*)
    echo '??5??????   /usr/include/stdio.h'
    exit 1
    ;;
esac
exec $real_dpkg "\$@"
SHIM
      ;;
  esac
  chmod +x "$work/bin/$command"
  if said_now=$(PATH="$work/bin:$PATH" toolchain g++ 2>&1); then
    expect "with $what, the toolchain was still named: $said_now"
  fi
  grep -qF "$said" <<<"$said_now" || expect "with $what, the release said: $said_now"
done
echo "the toolchain named at its installed versions and sources; a changed file and an unpublished version refused"
