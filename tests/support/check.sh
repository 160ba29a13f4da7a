# shellcheck shell=bash
# Sourced first by the shell checks of tests/: strict mode; the C locale, so
# that the tools' messages that a check looks for come in English; a fresh
# folder, $work, removed when the check exits, after stop_work when the check
# defines one (to end what it started there); and fail MESSAGE, which says
# MESSAGE on standard error and fails the check.
set -euo pipefail
export LC_ALL=C LANGUAGE=
work=$(mktemp -d)
trap 'if declare -F stop_work >/dev/null; then stop_work || true; fi; rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
