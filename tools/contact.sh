#!/usr/bin/env bash
# tools/contact.sh: the project's contact, "Name <address>", which the
# release's written offer of the source gives and the Debian package names.
# Three files carry it, as Debian's packaging asks: debian/control's
# Maintainer, the trailer of debian/changelog's first entry, and
# debian/copyright's Upstream-Contact.
#   tools/contact.sh                   prints it; fails, naming the files,
#                                      where they disagree
#   tools/contact.sh set 'NAME <ADDR>' writes it into all three
#   tools/contact.sh why ADDRESS       prints why no one could write to
#                                      ADDRESS, or nothing where one could
set -euo pipefail
cd "$(dirname "$0")/.."

control() { sed -n 's/^Maintainer: //p' debian/control; }
changelog() { sed -n '/^ -- /{s/^ -- \(.*>\)  .*/\1/p;q}' debian/changelog; }
copyright() { sed -n 's/^Upstream-Contact: //p' debian/copyright; }

# why ADDRESS: a domain that RFC 2606, 6761, 6762, 7686, 8375 or 9476
# reserves, or ICANN for private use (.internal), reaches no one; nor does
# an address of no domain on the Internet (one label, an IP literal) or a
# no-reply address.
why() {
  local address=${1,,} local_part domain label labels tld no_reply='^(no|do[-_.]?not)[-_.]?reply$'
  local_part=${address%@*}
  domain=${address##*@}
  if [[ $address != *@* || -z $local_part || -z $domain || $local_part == "$address" ]]; then
    echo "it is not an email address"
    return
  fi
  domain=${domain%.}
  if [[ $domain == \[*\] ]]; then
    echo "its domain $domain is an IP address, not a name that mail reaches"
    return
  fi
  tld=${domain##*.}
  local -A reserved=([example]='for examples (RFC 2606)' [invalid]='as invalid (RFC 2606)'
    [test]='for tests (RFC 2606)' [localhost]='for this host (RFC 6761)' [local]='for a local network (RFC 6762)'
    [onion]='for Tor (RFC 7686)' [alt]='for other name systems (RFC 9476)'
    [internal]='for private networks (ICANN)' [localdomain]='by custom for this host')
  if [ -n "${reserved[$tld]:-}" ]; then
    echo "its domain $domain is reserved ${reserved[$tld]} and reaches no one"
    return
  fi
  case $domain in
    example.com | *.example.com | example.net | *.example.net | example.org | *.example.org)
      echo "its domain $domain is reserved for examples (RFC 2606) and reaches no one"
      return
      ;;
    home.arpa | *.home.arpa)
      echo "its domain $domain is reserved for home networks (RFC 8375) and reaches no one"
      return
      ;;
  esac
  if [[ $domain != *.* ]]; then
    echo "its domain $domain is a single name, not one that mail reaches on the Internet"
    return
  fi
  IFS=. read -r -a labels <<<"$domain"
  for label in "${local_part%%+*}" "${labels[@]}"; do
    if [[ $label =~ $no_reply ]]; then
      echo "it is a no-reply address"
      return
    fi
  done
}

case ${1:-} in
  '')
    contact=$(control)
    if [ "$(changelog)" != "$contact" ] || [ "$(copyright)" != "$contact" ]; then
      {
        echo "contact: the files that carry the contact disagree:"
        echo "  debian/control Maintainer:        $contact"
        echo "  debian/changelog's first trailer: $(changelog)"
        echo "  debian/copyright Upstream-Contact: $(copyright)"
        echo "set it in all three with: tools/contact.sh set 'Name <address>'"
      } >&2
      exit 1
    fi
    echo "$contact"
    ;;
  set)
    [[ ${2:-} =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
      { echo "usage: tools/contact.sh set 'Name <address>'" >&2; exit 2; }
    new=$2
    sed -i "s|^Maintainer: .*|Maintainer: $new|" debian/control
    sed -i "s|^Upstream-Contact: .*|Upstream-Contact: $new|" debian/copyright
    # The first entry's trailer only: the earlier entries were signed by whoever made them.
    sed -i "0,/^ -- .*>  /s|^ -- .*>  | -- $new  |" debian/changelog
    bash "$0" >/dev/null
    address=${new##*<}
    address=${address%>}
    reason=$(why "$address")
    [ -z "$reason" ] || echo "contact: set, but no one could write to <$address>: $reason" >&2
    ;;
  why)
    [ $# -eq 2 ] || { echo "usage: tools/contact.sh why ADDRESS" >&2; exit 2; }
    why "$2"
    ;;
  *)
    echo "usage: tools/contact.sh [set 'Name <address>' | why ADDRESS]" >&2
    exit 2
    ;;
esac
