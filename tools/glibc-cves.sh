#!/usr/bin/env bash
# tools/glibc-cves.sh [--table FILE] MAP CVE...: for each CVE, in the order
# given, a paragraph for a licence notice that says whether the flawed code
# of glibc that the CVE's fix mends is in the static program whose GNU ld
# link map is MAP (ld's -Map=MAP), naming what was found; and, where it is,
# why it cannot harm the program, when the table's note says so. The rows
# are tools/licenses/glibc-cves's (FILE, with --table), which says how to
# read them.
# The map names the members of libc.a that the link took in; nm tells what
# each of them defines, static functions too, which the map does not list.
# Fails, naming them, on a CVE that has no row, on a name of a row that
# libc.a does not define (or, for a FILE:NAME, does), and on a map that
# names no libc.a. Paragraphs are wrapped at 76 columns, their lines after
# the first indented by two spaces. NM names the nm to run (nm by default,
# which reads every architecture's archives).
set -euo pipefail
export LC_ALL=C
table=$(dirname "${BASH_SOURCE[0]}")/licenses/glibc-cves
nm=${NM:-nm}

fail() {
  echo "glibc-cves: $*" >&2
  exit 1
}

# rows: the table's rows, one a line as CVE, symbols and note split by
# tabs, each note's lines joined; fails on a row without its four fields,
# and on a CVE's second row, which would leave one of the two unread.
rows() {
  awk -v table="$table" '
    function flush() { if (row != "") print row; row = "" }
    /^#/ || /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {
      if (row == "") { bad = bad "\n  line " FNR ": goes on with no row above it"; next }
      line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
      row = row (row ~ /\t$/ ? "" : " ") line
      next
    }
    {
      flush()
      n = split($0, f, "|")
      for (i = 1; i <= n; i++) { gsub(/^[ \t]+|[ \t]+$/, "", f[i]) }
      if (n != 4 || f[1] !~ /^CVE-[0-9]+-[0-9]+$/ || f[2] == "" || f[3] == "") {
        bad = bad "\n  line " FNR ": not CVE | fixed in | symbols | note"
        next
      }
      if (f[1] in seen) bad = bad "\n  line " FNR ": " f[1] " has a row already, on line " seen[f[1]]
      seen[f[1]] = FNR
      gsub(/[ \t]+/, " ", f[3])
      row = f[1] "\t" f[3] "\t" f[4]
    }
    END {
      flush()
      if (bad != "") { print "glibc-cves: " table ":" bad > "/dev/stderr"; exit 1 }
    }' "$table"
}

# members MAP: each member of an archive named libc.a that the link took
# in, as ARCHIVE and MEMBER split by a tab, from the map's first section,
# which ends at its first empty line (what follows may name members too,
# as x86-64's "Local IFUNC function" lines do). ld writes a member at the
# start of a line, and what asked for it after it or on the next line.
members() {
  awk '
    NR == 1 && !/^Archive member included/ { exit 2 }
    NR > 2 && /^$/ { exit }
    match($0, /^[^ (][^(]*\([^()]*\)/) {
      entry = substr($0, 1, RLENGTH)
      paren = index(entry, "(")
      archive = substr(entry, 1, paren - 1)
      if (archive ~ /(^|\/)libc\.a$/) print archive "\t" substr(entry, paren + 1, length(entry) - paren - 1)
    }' "$1"
}

# defined ARCHIVE: each name that a member of ARCHIVE defines, as ARCHIVE,
# MEMBER and NAME split by tabs; a compiler's copy (NAME.constprop.0) as
# the name it copies, and no local labels (.L0, $a). An archive's path is
# taken from the folder of the map, where ld ran.
defined() {
  (cd "$(dirname "$map")" && "$nm" -A -P --defined-only "$1") >"$work/nm" 2>"$work/nm-said" ||
    fail "$nm cannot read $1: $(grep -v ': no symbols$' "$work/nm-said")"
  awk -v archive="$1" '
    {
      p = index($0, "]: ")
      head = substr($0, 1, p - 1)
      if (!p || !match(head, /\[[^[]*$/)) next
      split(substr($0, p + 3), word, " ")
      name = word[1]
      if (name ~ /^[.$]/) next
      sub(/\..*/, "", name)
      print archive "\t" substr(head, RSTART + 1) "\t" name
    }' "$work/nm"
}

# verdicts CVE...: the paragraph of each CVE, from the file of facts: the
# rows (R), the members taken in (M) and the names that libc.a defines (D).
# Nothing is printed, and the reasons go to standard error, when a CVE has
# no row or a row's names are wrong for this libc.a.
verdicts() {
  awk -F '\t' -v cves="$*" -v table="$table" '
    function wrap(text,    n, w, i, line, out) {
      n = split(text, w, " ")
      line = w[1]
      for (i = 2; i <= n; i++) {
        if (length(line) + 1 + length(w[i]) > 76) {
          out = out line "\n"
          line = "  " w[i]
        } else line = line " " w[i]
      }
      return out line
    }
    function join(list, n,    i, s) {
      for (i = 1; i <= n; i++) s = s (i == 1 ? "" : i == n ? " and " : ", ") list[i]
      return s
    }
    $1 == "R" { symbols[$2] = $3; note[$2] = $4; next }
    $1 == "M" { taken[$2 "\t" $3] = 1; next }
    $1 == "D" { defines[$4] = 1; if (($2 "\t" $3) in taken) linked[$4] = 1; next }
    END {
      ncves = split(cves, cve, " ")
      for (c = 1; c <= ncves; c++)
        if (!(cve[c] in symbols)) missing = missing " " cve[c]
      if (missing != "") {
        print "glibc-cves: " table " has no row for" missing ": study what each fix changes in glibc" \
          "\047s source, and add its row" > "/dev/stderr"
        exit 1
      }
      for (c = 1; c <= ncves; c++) {
        id = cve[c]
        n = split(symbols[id], name, " ")
        nfound = nother = 0
        for (i = 1; i <= n; i++) {
          if (split(name[i], part, ":") == 2) {
            nother++
            if (part[2] in defines) bad = bad "\n  " id ": libc.a defines " part[2] ", which the row puts in " part[1]
            name[i] = part[2]
          } else if (!(name[i] in defines)) bad = bad "\n  " id ": libc.a defines no " name[i]
          else if (name[i] in linked) found[++nfound] = name[i]
        }
        if (nother && nother < n) bad = bad "\n  " id ": names both of libc.a and of files outside it"
        if (nfound) text = "its code (" join(found, nfound) ") is in this rps, " \
          (note[id] != "" ? "but " note[id] "." : "and may be reached.")
        else text = "its code (" join(name, n) ") is not in this rps" (nother && note[id] != "" ? ": " note[id] "." : ".")
        out = out wrap(id ": " text) "\n"
      }
      if (bad != "") {
        print "glibc-cves: the rows of " table " do not fit this libc.a; check them against glibc" \
          "\047s source:" bad > "/dev/stderr"
        exit 1
      }
      printf "%s", out
    }' "$work/facts"
}

if [ "${1:-}" = --table ]; then
  table=${2:?--table needs a file}
  shift 2
fi
[ $# -ge 1 ] || fail "usage: tools/glibc-cves.sh [--table FILE] MAP CVE..."
map=$1
shift
[ -f "$map" ] || fail "no link map $map"
[ -f "$table" ] || fail "no table $table"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows >"$work/rows"
members "$map" >"$work/members" ||
  fail "$map is not a GNU ld link map (-Wl,-Map=FILE): it does not start with the archive members it took in"
[ -s "$work/members" ] || fail "$map names no member of a libc.a: it is not the map of a static link with glibc"
mapfile -t archives < <(cut -f 1 "$work/members" | sort -u)
{
  sed 's/^/R\t/' "$work/rows"
  sed 's/^/M\t/' "$work/members"
  for archive in "${archives[@]}"; do
    defined "$archive" | sed 's/^/D\t/'
  done
} >"$work/facts"
verdicts "$@"
