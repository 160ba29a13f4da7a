#!/usr/bin/env bash
# tools/sign.sh FILE KEY: writes FILE.asc, a detached, ASCII-armoured
# signature of FILE by the gpg key KEY, without asking anything.
set -euo pipefail
gpg --batch --yes --local-user "$2" --armor --detach-sign --output "$1.asc" "$1"
