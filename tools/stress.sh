#!/usr/bin/env bash
# tools/stress.sh [-n RUNS] [-c COPIES] TARGET...: runs each make TARGET
# RUNS times in a row (default 5) in fresh clones of this tree's HEAD, with
# every CPU kept busy by stress-ng meanwhile, to show that the suite holds
# on a loaded machine. With -c 2, two clones run each target at once, side
# by side. The targets run at the same time, each in clones of its own
# under STRESS_ROOT (default: a new folder in TMPDIR), which are kept with
# each run's log. Prints a line per run and a table; fails if a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
copies=1
while getopts n:c: option; do
  case $option in
    n) runs=$OPTARG ;;
    c) copies=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
  echo "usage: tools/stress.sh [-n RUNS] [-c COPIES] TARGET..." >&2
  exit 2
fi
command -v stress-ng >/dev/null || { echo "tools/stress.sh: no stress-ng (sudo apt-get install \$(tools/need stress))" >&2; exit 2; }
root=${STRESS_ROOT:-$(mktemp -d "${TMPDIR:-/tmp}/rps-stress.XXXXXX")}
mkdir -p "$root"
commit=$(git rev-parse HEAD)
echo "stress: $commit, make $* ($runs runs, $copies at once) under stress-ng --cpu $(nproc), in $root"

stress-ng --cpu "$(nproc)" --quiet &
stressor=$!
trap 'kill "$stressor" 2>/dev/null || true; wait "$stressor" 2>/dev/null || true' EXIT

# One clone's runs of one target, one line each in $root/results.
run_clone() {
  local target=$1 copy=$2 clone="$root/$1-$2" i start status
  git clone --quiet --no-hardlinks . "$clone"
  git -C "$clone" checkout --quiet "$commit"
  for i in $(seq "$runs"); do
    start=$(date +%s)
    status=pass
    (cd "$clone" && make "$target") >"$clone-run$i.log" 2>&1 || status=FAIL
    printf '%-8s %-5s %-3s %-5s %4ss  %s\n' "$target" "$copy" "$i" "$status" $(($(date +%s) - start)) \
      "$clone-run$i.log" | tee -a "$root/results"
  done
}

: >"$root/results"
for target in "$@"; do
  for copy in $(seq "$copies"); do
    run_clone "$target" "$copy" &
  done
done
wait_status=0
for job in $(jobs -p); do
  [ "$job" = "$stressor" ] && continue
  wait "$job" || wait_status=1
done
echo
echo "target   clone run result  time  log"
sort -k1,1 -k2,2n -k3,3n "$root/results"
failed=$(grep -c ' FAIL ' "$root/results" || true)
echo "stress: $(wc -l <"$root/results") runs, $failed failed"
[ "$failed" -eq 0 ] && [ "$wait_status" -eq 0 ]
