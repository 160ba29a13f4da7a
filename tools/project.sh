# Sourced by the project's shell scripts (and read by the Makefile): the
# facts about the project that more than one of them needs, each read from
# its one home, and the tar recipe that the release and its source tarball
# share. Run from the top of the source tree.

# The version, as CMakeLists.txt's project() states it.
project_version() {
  sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt
}

# The first changelog entry's time, in seconds since the epoch: every
# release file's timestamps (SOURCE_DATE_EPOCH).
changelog_epoch() {
  date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s
}

# Whether the Debian package PACKAGE (name or name:arch) is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The version of PACKAGE that apt would install; empty when it has none.
candidate() {
  apt-cache policy "$1" | sed -n 's/^  Candidate: //p'
}

# pack_tar DIR NAME OUT: DIR/NAME as the gzipped tarball OUT, the same bytes
# from any checkout, umask or locale: entries in byte order, the changelog's
# time, owner 0, modes 644 and 755, gzip without a name or time.
pack_tar() {
  LC_ALL=C tar --create --sort=name --mtime="@$(changelog_epoch)" --owner=0 --group=0 --numeric-owner \
    --mode=u+rwX,go=rX --format=gnu -C "$1" "$2" | gzip -9n >"$3"
}
