# shellcheck shell=bash
# Sourced by the project's shell scripts (and read by the Makefile): the
# facts about the project that more than one of them needs, each read from
# its one home, and the tar recipe that the release and its source tarball
# share. Run from the top of the source tree.

# The version, as CMakeLists.txt's project() states it, however its
# arguments are spread over lines.
project_version() {
  tr '\n' ' ' <CMakeLists.txt | grep -o 'project([^)]*)' | head -n 1 |
    sed -n 's/.*[[:space:]]VERSION[[:space:]][[:space:]]*\([0-9][0-9.]*\).*/\1/p'
}

# The first changelog entry's time, in seconds since the epoch: every
# release file's timestamps (SOURCE_DATE_EPOCH).
changelog_epoch() {
  date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s
}

# The tree's folders of npm packages, each pinned by its package-lock.json:
# the page's test tools, and ESLint with the Node that the web steps run on.
# shellcheck disable=SC2034 # read by the scripts that source this
npm_folders='web tools/eslint'

# Releases are made on Debian 12: its packages install on Debian 12 and
# later, and the README's table marks which of its archives' C libraries
# lack security fixes. Whether this system is it.
release_system=bookworm
on_release_system() { [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = "$release_system" ]; }

# readme_gpg_steps README: the gpg commands of README's Download section, by
# which a user checks a signed release's SHA256SUMS.
readme_gpg_steps() {
  sed -n '/^### Download$/,/^### [^D]/p' "$1" | awk '/^```/ { code = !code; next } code && /^gpg /'
}

# grouped FINGERPRINT: FINGERPRINT as gpg prints it, ten groups of four with
# two spaces after the fifth.
grouped() {
  sed 's/..../& /g; s/ $//; s/^\(\(.... \)\{4\}....\) /\1  /' <<<"$1"
}

# fresh DIR: DIR, new and empty.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
}

# Whether the Debian package PACKAGE (name or name:arch) is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The version of PACKAGE that apt would install; empty when it has none.
candidate() {
  apt-cache policy "$1" | sed -n 's/^  Candidate: //p'
}

# foreign_libc_matches ARCH [PACKAGE]: whether ARCH's PACKAGE (libc6 by
# default, or libc6-dev) can be installed beside the host's: Multi-Arch
# needs the same version, and an architecture's archive may lag behind the
# host's (security updates reach each architecture in their own time).
# Says why not, when not.
foreign_libc_matches() {
  local package=${2:-libc6} host foreign
  host=$(candidate "$package:$(dpkg --print-architecture)")
  foreign=$(candidate "$package:$1")
  [ "$foreign" = "$host" ] && return 0
  echo "$package:$1 is at ${foreign:-none}, the host's at $host"
  return 1
}

# quietly NAME COMMAND...: runs COMMAND with its output in a log; on failure
# shows the log's last 40 lines and where the whole of it is, and fails.
quietly() {
  local name=$1 log
  shift
  log=$(mktemp "/tmp/rps-$name.XXXXXX")
  if "$@" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  tail -n 40 "$log" >&2
  echo "$name: $* failed; the whole log is $log" >&2
  return 1
}

# packages [--lacking | --architectures] TARGET...: the Debian packages of
# the targets named, as rows of tools/packages (every row for all-targets),
# one a line. A word +ROW brings in that row's packages; each {triplet} is
# spelt out for every architecture of cmake/architectures; of a word a|b,
# the first that is installed, else the first that apt can install, else a.
# ARCH, where set, names the architectures that {triplet} and {arch} stand
# for instead (ARCH=armhf, as make cross takes it).
# A word NAME:{arch} is NAME of every architecture of cmake/architectures,
# each only where it can be installed beside the host's NAME: its
# architecture added to dpkg and apt's version of it the host's, as
# Multi-Arch asks (it says on standard error which are left out, and why).
# Once apt has read its lists, a package that no apt source has is left
# out too, saying so; --lacking prints just those, --architectures the
# architectures that the NAME:{arch} words ask dpkg to add.
packages() {
  local mode='' words=() word name names=() split host added arch triplets archs rows candidate_version
  local -A version=()
  case ${1:-} in --lacking | --architectures) mode=$1; shift ;; esac
  if [ "$*" = all-targets ]; then
    mapfile -t rows < <(awk '!/^#/ && NF { print $1 }' tools/packages)
    set -- "${rows[@]}"
  fi
  triplets=$(awk -v only=" ${ARCH:-} " '!/^#/ && (only == "  " || index(only, " " $1 " ")) { print $2 }' \
    cmake/architectures)
  archs=$(awk -v only=" ${ARCH:-} " '!/^#/ && (only == "  " || index(only, " " $1 " ")) { print $1 }' \
    cmake/architectures)
  host=$(dpkg --print-architecture)
  mapfile -t words < <(_row_packages "$@" | while read -r word; do
    case $word in
      *'{triplet}'*) for t in $triplets; do echo "${word//\{triplet\}/$t}"; done ;;
      *) echo "$word" ;;
    esac
  done | sort -u)
  if [ "$mode" = --architectures ]; then
    printf '%s\n' "${words[@]}" | grep -q ':{arch}$' && echo "$archs"
    return 0
  fi
  # What apt would install of every name, asked once: each call reads every list.
  for word in "${words[@]}"; do
    case $word in
      *:'{arch}') for arch in $archs; do names+=("${word%:*}:$arch"); done; names+=("${word%:*}") ;;
      *) IFS='|' read -r -a split <<<"$word"; names+=("${split[@]}") ;;
    esac
  done
  while read -r name candidate_version; do
    version[$name]=$candidate_version
  done < <(apt-cache policy "${names[@]}" 2>/dev/null |
    awk '/^[^ ]/ { name = $0; sub(/:$/, "", name) } /^  Candidate: / && $2 != "(none)" { print name, $2 }')
  # With no lists read yet, apt knows no package at all (version is empty):
  # then nothing is left out.
  added=" $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  local foreign=() why
  for word in "${words[@]}"; do
    case $word in
      *:'{arch}') foreign+=("${word%:*}") ;;
      *) _one_of "$word" "$mode" ;;
    esac
  done
  [ -z "$mode" ] || return 0
  # An architecture's packages depend on each other (libstdc++6:arm64 on
  # libc6:arm64), so each architecture has all of them or none.
  for arch in $archs; do
    [ ${#foreign[@]} -gt 0 ] || break
    why=
    if [[ $added != *" $arch "* ]]; then
      why="dpkg has no architecture $arch (dpkg --add-architecture $arch)"
    else
      for name in "${foreign[@]}"; do
        # apt names the host's own architecture's packages without it.
        if [ -z "${version[$name:$arch]:-}" ] || [ "${version[$name:$arch]}" != "${version[$name]:-}" ]; then
          why="apt has $name:$arch at ${version[$name:$arch]:-no version}, the host's at ${version[$name]:-none}"
          break
        fi
      done
    fi
    if [ -n "$why" ]; then
      echo "packages: $(printf '%s:'"$arch"' ' "${foreign[@]}")left out: $why" >&2
    else
      printf '%s:'"$arch"'\n' "${foreign[@]}"
    fi
  done
}

# _one_of WORD MODE: of WORD's names (a|b), the first installed, else the
# first that apt has, else (lacking, with lists read) none, saying so.
_one_of() {
  local names name
  IFS='|' read -r -a names <<<"$1"
  for name in "${names[@]}"; do
    if installed "$name"; then
      [ -n "$2" ] || echo "$name"
      return
    fi
  done
  [ ${#version[@]} -gt 0 ] || { [ -n "$2" ] || echo "${names[0]}"; return; }
  for name in "${names[@]}"; do
    if [ -n "${version[$name]:-}" ]; then
      [ -n "$2" ] || echo "$name"
      return
    fi
  done
  if [ -n "$2" ]; then
    echo "$1"
  else
    echo "packages: $1 left out: no apt source has it" >&2
  fi
}

_row_packages() {
  local target word words
  for target in "$@"; do
    read -r -a words < <(awk -v t="$target" '$1 == t { $1 = ""; print }' tools/packages)
    for word in "${words[@]}"; do
      case $word in
        +*) _row_packages "${word#+}" ;;
        *) echo "$word" ;;
      esac
    done
  done
}

# pack_tar DIR NAME OUT: DIR/NAME as the gzipped tarball OUT, the same bytes
# from any checkout, umask or locale: entries in byte order, the changelog's
# time, owner 0, modes 644 and 755, gzip without a name or time.
pack_tar() {
  LC_ALL=C tar --create --sort=name --mtime="@$(changelog_epoch)" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go=rX --format=gnu -C "$1" "$2" | gzip -9n >"$3"
}
