# shellcheck shell=bash
# Sourced by .ci/run and .ci/check-fresh-root: a fresh Debian root, made by
# mmdebstrap from this machine's apt sources with their suites renamed to
# another's, in which nothing is installed but what is asked for there, as
# a new machine or a container image has it. Needs root (mmdebstrap,
# chroot, mount). The caller sets suite (bookworm, trixie, testing, sid or
# unstable) and calls root_make, root_set_up, then in_root; root_cleanup
# unmounts and removes the root however the caller ends (RPS_KEEP_ROOT=1
# keeps it, unmounted, for a look inside).

# Packages that a root downloads are kept in $root_cache for the next root
# of the same suite; apt checks each against the archive's hashes before it
# uses one. Each root's apt downloads into the root's own folder, seeded
# from there and adding what it fetched at the end, so that two roots at
# once never wait on one apt lock.
root_cache=${RPS_APT_CACHE:-/var/cache/rps-fresh-root}
root=
suite=${suite:-}

# root_sources SUITE: this machine's Debian sources, from sources.list and
# sources.list.d in either format (one-line or deb822), as deb822 stanzas
# for SUITE: each of this machine's suites renamed (bookworm-updates to
# trixie-updates, say). Unstable has no updates or security suites, so
# those are left out there, as is a source of another vendor's suites.
root_sources() {
  local host files=()
  host=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ ! -f /etc/apt/sources.list ] || files+=(/etc/apt/sources.list)
  files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    case $file in
      *.sources) cat "$file" ;;
      # A line "deb [opt=value ...] URI SUITE COMPONENT...", as a stanza.
      *) awk '$1 == "deb" {
                i = 2; opts = ""
                if ($2 ~ /^\[/) { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) break; i++ }; i++ }
                gsub(/[][]/, "", opts)
                print "Types: deb"; print "URIs: " $i; print "Suites: " $(i + 1)
                c = ""; for (j = i + 2; j <= NF && $j !~ /^#/; j++) c = c " " $j
                print "Components:" c
                n = split(opts, o, " ")
                for (k = 1; k <= n; k++) {
                  split(o[k], kv, "=")
                  if (kv[1] == "signed-by") print "Signed-By: " kv[2]
                  else if (kv[1] == "arch") { gsub(",", " ", kv[2]); print "Architectures: " kv[2] }
                  else if (kv[1] == "trusted") print "Trusted: " kv[2]
                  else if (kv[1] == "check-valid-until") print "Check-Valid-Until: " kv[2]
                }
                print "" }' "$file" ;;
    esac
    echo
  done | awk -v host="$host" -v suite="$suite" '
    function flush() { if (block != "" && kept && deb && enabled) print block "\n"; block = ""; kept = 0; deb = 0; enabled = 1 }
    BEGIN { enabled = 1 }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/); $0 = "Types: deb" }
    /^Enabled:[[:space:]]*no/ { enabled = 0 }
    /^Suites:/ {
      line = "Suites:"
      for (i = 2; i <= NF; i++) {
        s = $i
        if (s == host) s = suite
        else if (index(s, host "-") == 1) {
          if (suite == "sid" || suite == "unstable") continue
          s = suite substr(s, length(host) + 1)
        } else continue
        line = line " " s
        kept = 1
      }
      $0 = line
    }
    { block = block (block == "" ? "" : "\n") $0 }
    END { flush() }'
}

# root_mounts: everything under the root that is mounted now, deepest first.
root_mounts() {
  awk -v r="$root/" 'substr($5, 1, length(r)) == r { print $5 }' /proc/self/mountinfo | sort -r
}

# root_keep_downloads: the packages that this root fetched, into the cache,
# each whole or not at all (a hard link, or a copy renamed into place).
root_keep_downloads() {
  local deb name cache=$root_cache/$suite
  mkdir -p "$cache"
  for deb in "$root"/var/cache/apt/archives/*.deb; do
    [ -f "$deb" ] || continue
    name=${deb##*/}
    [ -e "$cache/$name" ] && continue
    ln "$deb" "$cache/$name" 2>/dev/null ||
      { cp "$deb" "$cache/.$name.$$" && mv "$cache/.$name.$$" "$cache/$name"; } || true
  done
}

root_cleanup() {
  local pid m
  [ -n "$root" ] && [ -d "$root" ] || return 0
  # What ran in the root and was left running (a browser, say) would keep
  # its mounts busy.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  for m in $(root_mounts); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  root_keep_downloads
  # Never remove while anything is mounted below.
  if [ -n "$(root_mounts)" ]; then
    echo "root: still mounted under $root, left in place: $(root_mounts | tr '\n' ' ')" >&2
  elif [ "${RPS_KEEP_ROOT:-}" = 1 ]; then
    echo "root: the root is kept in $root"
  else
    # Its folders side by side, as a disk takes many removals at once: a
    # root is some hundred thousand files, which one rm takes long over.
    find "$root" -xdev -mindepth 2 -maxdepth 2 -print0 | xargs -0 -r -P 8 -n 4 rm -rf --one-file-system --
    rm -rf --one-file-system "$root"
  fi
}

# root_make [PACKAGE...]: a new root of $suite in a new folder, $root, with
# its package lists left empty, as on a system whose sources have not been
# read yet, and the PACKAGEs installed. Its apt installs no recommends, so
# that a row of tools/packages that needs one fails here; its dpkg does not
# wait for each file to reach the disk, as the root is thrown away.
# RPS_MMDEBSTRAP_OPTIONS adds options of its own, such as --aptopt=FILE,
# FILE saying Acquire::Check-Valid-Until "false"; for a mirror that is a
# snapshot of the archive, whose Release files are out of date.
root_make() {
  local cache=$root_cache/$suite sources
  root=$(mktemp -d "${TMPDIR:-/tmp}/rps-root-$suite.XXXXXX")
  mkdir -p "$cache"
  sources=$(root_sources)
  if [ -z "$sources" ]; then
    echo "root: this machine has no Debian apt source to make a $suite root from" >&2
    return 1
  fi
  # shellcheck disable=SC2086,SC2016 # options, split as words; $1 is the hook's
  mmdebstrap --variant=apt --skip=essential/unlink,cleanup/apt/cache \
    --aptopt='APT::Install-Recommends "false"' --dpkgopt=force-unsafe-io \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
    --setup-hook="find '$cache' -maxdepth 1 -name '*.deb' -exec cp -l -t \"\$1/var/cache/apt/archives\" {} + 2>/dev/null || true" \
    ${1:+--include="$(printf '%s\n' "$@" | paste -sd,)"} \
    ${RPS_MMDEBSTRAP_OPTIONS:-} "$suite" "$root" - <<<"$sources" || return
  root_keep_downloads
}

# root_set_up: what a running Debian system has that a new root lacks: the
# host's CA certificates, so that the root reaches what the host reaches
# (kept as a local one, so that ca-certificates' own set, once installed,
# still holds them), /etc/hosts, and its mounts (the tests need a
# pseudo-terminal, Chromium shared memory, disorderfs FUSE).
root_set_up() {
  mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs" || return
  cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/host.crt" || return
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt" || return
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
    "$(cat "$root/etc/hostname" 2>/dev/null || hostname)" >"$root/etc/hosts" || return
  mount -t proc proc "$root/proc" || return
  mount -t sysfs -o ro sysfs "$root/sys" || return
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts" || return
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm" || return
  if [ -c /dev/fuse ]; then
    touch "$root/dev/fuse" && mount --bind /dev/fuse "$root/dev/fuse" || return
  fi
}

# in_root COMMAND...: COMMAND run in the root as root, with a fresh login's
# environment.
in_root() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb LANG=C.UTF-8 \
    "$(command -v chroot)" "$root" "$@"
}
