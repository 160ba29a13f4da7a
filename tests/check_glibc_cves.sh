#!/usr/bin/env bash
# What a licence notice says of each CVE that an older glibc lacks
# (tools/glibc-cves.sh), from a small link map and libc.a made here: code
# that is linked, found by a global name or by a static function in a member
# the map names, a compiler's copy (.part.0) counting as the function; code
# that is not linked, though a member of the same name from another archive
# is; code linked but harmless, with its note; code outside libc.a, with
# its note. And the faults it must refuse, each named: a CVE with no row, a
# name that libc.a lacks, a name put outside libc.a that libc.a defines, a
# row mixing both, a short row, a CVE's second row, a map without libc.a, a
# file that is no map. The project's own table must read without fault.
set -euo pipefail
export LC_ALL=C
tools=$1
if ! command -v as >/dev/null || ! command -v ar >/dev/null || ! command -v nm >/dev/null; then
  echo "skipped: no binutils (as, ar, nm) to make a small libc.a"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$(realpath "$tools/glibc-cves.sh")

expect() {
  echo "$*" >&2
  exit 1
}

# member ARCHIVE MEMBER [global:NAME | local:NAME]...: MEMBER, defining
# each NAME, added to ARCHIVE (in $work/link/lib). Labels and bytes only,
# which every architecture's GNU as takes.
member() {
  local archive=$1 member=$2 source=$work/${2%.o}.s symbol
  shift 2
  echo .text >"$source"
  for symbol; do
    [ "${symbol%%:*}" = local ] || echo ".globl ${symbol#*:}" >>"$source"
    printf '%s:\n.byte 0\n' "${symbol#*:}" >>"$source"
  done
  as -o "$work/link/lib/$member" "$source"
  (cd "$work/link/lib" && ar rc "$archive" "$member" && rm "$member")
}

mkdir -p "$work/link/lib"
member libc.a syslog.o global:__vsyslog_internal global:syslog
member libc.a wordexp.o global:wordexp
member libc.a glob.o global:__glob local:prefix_array
member libc.a glob64-lstat-compat.o global:__glob64_lstat_compat local:prefix_array.part.0
member libc.a malloc.o global:malloc global:__libc_memalign local:_int_memalign
member libother.a wordexp.o global:wordexp_of_another_library

# The map of a link that took in syslog.o, the second copy of glob.c and
# malloc.o of libc.a, and another archive's wordexp.o, as ld writes it: a
# member's reference on its own line once the member takes 29 columns or
# more; x86-64's notes on merged properties and IFUNCs after that section,
# which name members too; and the members' global names, not their static
# ones, in the memory map. The archives' paths are the folder's of the map,
# where ld ran, as -L lib gives them.
cat >"$work/link/rps.map" <<'MAP'
Archive member included to satisfy reference by file (symbol)

lib/libc.a(syslog.o)          main.o (syslog)
lib/libc.a(glob64-lstat-compat.o)
                              main.o (__glob64_lstat_compat)
lib/libc.a(malloc.o)          main.o (malloc)
lib/libother.a(wordexp.o)     main.o (wordexp_of_another_library)

Merging program properties

Removed property 0xc0000002 to merge main.o (not found) and lib/libc.a(wordexp.o) (0x3)
Local IFUNC function `wordexp' in lib/libc.a(wordexp.o)

Discarded input sections

 .note.GNU-stack
                0x0000000000000000        0x0 lib/libc.a(malloc.o)

Memory Configuration

Name             Origin             Length             Attributes
*default*        0x0000000000000000 0xffffffffffffffff

Linker script and memory map

LOAD main.o
LOAD lib/libc.a
 .text          0x0000000000401000        0x2 lib/libc.a(syslog.o)
                0x0000000000401000                __vsyslog_internal
                0x0000000000401001                syslog
 .text          0x0000000000401002        0x2 lib/libc.a(glob64-lstat-compat.o)
                0x0000000000401002                __glob64_lstat_compat
 .text          0x0000000000401004        0x3 lib/libc.a(malloc.o)
                0x0000000000401004                malloc
                0x0000000000401005                __libc_memalign
 .text          0x0000000000401007        0x1 lib/libother.a(wordexp.o)
                0x0000000000401007                wordexp_of_another_library
OUTPUT(rps elf64-x86-64)
MAP

cat >"$work/table" <<'TABLE'
# A row of each kind.
CVE-2001-0001 | misc/syslog.c: __vsyslog_internal | __vsyslog_internal |
CVE-2001-0002 | posix/wordexp.c: wordexp | wordexp |
CVE-2001-0003 | posix/glob.c: prefix_array | prefix_array |
CVE-2001-0004 | malloc/malloc.c: _int_memalign | _int_memalign | it is reached only through memalign,
  which nothing here calls
CVE-2001-0005 | nscd/netgroupcache.c: addgetnetgrentX | nscd:addgetnetgrentX | it is in nscd, a
  program of its own whose code no other program links
TABLE

# Run from another folder, so that the archives are found by the map's.
mkdir "$work/elsewhere"
said=$(cd "$work/elsewhere" && bash "$script" --table "$work/table" "$work/link/rps.map" \
  CVE-2001-0001 CVE-2001-0002 CVE-2001-0003 CVE-2001-0004 CVE-2001-0005 2>&1) ||
  expect "the map and table of every kind of row were refused: $said"
wanted="CVE-2001-0001: its code (__vsyslog_internal) is in this rps, and may be
  reached.
CVE-2001-0002: its code (wordexp) is not in this rps.
CVE-2001-0003: its code (prefix_array) is in this rps, and may be reached.
CVE-2001-0004: its code (_int_memalign) is in this rps, but it is reached
  only through memalign, which nothing here calls.
CVE-2001-0005: its code (addgetnetgrentX) is not in this rps: it is in nscd,
  a program of its own whose code no other program links."
[ "$said" = "$wanted" ] || expect "the paragraphs were not as written for the notice:"$'\n'"$(diff <(echo "$wanted") <(echo "$said"))"

# Each fault: the row it adds to the table (or none), the map (or what
# stands for it), the CVEs asked for, and what the refusal must name.
echo 'not a map' >"$work/not-a-map"
sed -e '/^lib\/libc\.a(/d' -e '/^ *main\.o (__glob64/d' "$work/link/rps.map" >"$work/link/no-libc.map"
faults=(
  ";rps.map;CVE-2001-0001 CVE-2009-0001 CVE-2009-0002;no row for CVE-2009-0001 CVE-2009-0002"
  "CVE-2009-0003 | misc/syslog.c: vsyslog | __vsylog_internal |;rps.map;CVE-2009-0003;CVE-2009-0003: libc.a defines no __vsylog_internal"
  "CVE-2009-0004 | nscd/connections.c: malloc | nscd:malloc |;rps.map;CVE-2009-0004;CVE-2009-0004: libc.a defines malloc, which the row puts in nscd"
  "CVE-2009-0005 | misc/syslog.c: syslog | syslog nscd:addgetnetgrentX |;rps.map;CVE-2009-0005;CVE-2009-0005: names both of libc.a and of files outside it"
  "CVE-2009-0006 | misc/syslog.c | syslog;rps.map;CVE-2009-0006;not CVE | fixed in | symbols | note"
  "CVE-2001-0002 | posix/wordexp.c: wordexp | syslog |;rps.map;CVE-2001-0002;CVE-2001-0002 has a row already, on line 3"
  ";no-libc.map;CVE-2001-0001;names no member of a libc.a"
  ";../not-a-map;CVE-2001-0001;is not a GNU ld link map"
)
for fault in "${faults[@]}"; do
  IFS=';' read -r row map cves refusal <<<"$fault"
  cp "$work/table" "$work/faulty"
  [ -z "$row" ] || echo "$row" >>"$work/faulty"
  # shellcheck disable=SC2086 # the CVEs are words
  if out=$(bash "$script" --table "$work/faulty" "$work/link/$map" $cves 2>"$work/refused"); then
    expect "for $cves with $map, the script did not refuse: $out"
  fi
  [ -z "$out" ] || expect "for $cves with $map, a refusal still printed: $out"
  grep -qF -- "$refusal" "$work/refused" || expect "for $cves with $map, the refusal said: $(cat "$work/refused")"
done

# The project's own table: every row has its four fields (no CVE asked
# for, so no name is looked for in the small libc.a).
said=$(bash "$script" "$work/link/rps.map" 2>&1) || expect "tools/licenses/glibc-cves does not read: $said"
[ -z "$said" ] || expect "with no CVE asked for, the script printed: $said"
echo "glibc-cves: linked, unlinked, harmless and outside code told apart; a CVE without a row, wrong names and a map without libc.a refused"
