#!/usr/bin/env bash
# make fuzz: builds the game with AFL++'s compiler under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz/, fuzzes its standard input for
# FUZZ_SECONDS seconds (default 60) from the seeds and the kept corpus, and
# reports what it did. Then it replays every input of AFL++'s queue against
# the tests' model of the dialogue, as make test replays the kept corpus.
# Exits 1, naming each input and how to replay it, when any input crashed
# the game, tripped a sanitizer, hung it, or made it write other than the
# model.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
hang_ms=${FUZZ_HANG_MS:-1000}
dir=build/fuzz

if ! command -v afl-fuzz >/dev/null || ! command -v afl-clang-fast++ >/dev/null; then
  echo "fuzz: AFL++ is missing (Debian: apt-get install afl++)" >&2
  exit 2
fi

[ -f "$dir/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null
cmake --build "$dir" --parallel "${JOBS:-2}" --target rps >/dev/null

# Start from the seeds and from every input the kept corpus reached.
rm -rf "$dir/in" "$dir/findings"
mkdir -p "$dir/in"
cp tests/fuzz/seeds/* "$dir/in/"
if compgen -G "tests/fuzz/corpus/*" >/dev/null; then cp tests/fuzz/corpus/* "$dir/in/"; fi

# Settings for machines where AFL++ may not change the kernel's core
# pattern or the CPU governor, and has no terminal for its status screen.
export AFL_SKIP_CPUFREQ=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export AFL_NO_UI=1
export AFL_TRY_AFFINITY=1
export AFL_FAST_CAL=1
# A sanitizer's report must end the game by a signal, which AFL++ counts as
# a crash; leaks are outside what a crash is here.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:symbolize=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

echo "fuzz: $seconds s of afl-fuzz on $dir/rps (hang: over $hang_ms ms on one input)"
if ! afl-fuzz -i "$dir/in" -o "$dir/findings" -V "$seconds" -t "$hang_ms" -- "$dir/rps" \
  >"$dir/afl-fuzz.log" 2>&1; then
  tail -n 30 "$dir/afl-fuzz.log" >&2
  echo "fuzz: afl-fuzz failed; its whole log is $dir/afl-fuzz.log" >&2
  exit 2
fi

stats="$dir/findings/default/fuzzer_stats"
stat() { sed -n "s/^$1 *: //p" "$stats"; }
echo "fuzz: $(stat execs_done) executions ($(stat execs_per_sec)/s), corpus $(stat corpus_count)," \
  "coverage $(stat bitmap_cvg), crashes $(stat saved_crashes), hangs $(stat saved_hangs)"

found=0
for kind in crash:crashes hang:hangs; do
  for input in "$dir/findings/default/${kind#*:}"/id:*; do
    [ -e "$input" ] || continue
    found=$((found + 1))
    echo "fuzz: ${kind%%:*}: $input"
    printf "  replay: %s < '%s'\n" "$dir/rps" "$input"
  done
done
if [ "$found" -gt 0 ]; then
  echo "fuzz: $found input(s) crashed or hung the game; add each to tests/fuzz/corpus/ once mended" >&2
  exit 1
fi

# The same inputs through the developer build, each checked byte for byte.
queue="$dir/findings/default/queue"
echo "fuzz: replaying $(find "$queue" -maxdepth 1 -type f | wc -l) queued inputs against the model"
dev=${DEV_DIR:-build/dev}
[ -f "$dev/CMakeCache.txt" ] || cmake --preset dev >/dev/null
cmake --build "$dev" --parallel "${JOBS:-2}" --target fuzz_corpus_test rps >/dev/null
if ! RPS_CORPUS="$queue" "$dev/tests/fuzz_corpus_test" >"$dir/replay.log" 2>&1; then
  grep -E -A12 '^(/|Google Test trace|  )' "$dir/replay.log" | head -n 80 >&2 || true
  echo "fuzz: the game and the model differ on the input(s) named above;" \
    "the whole report is $dir/replay.log" >&2
  echo "  replay: RPS_CORPUS=$queue $dev/tests/fuzz_corpus_test" >&2
  exit 1
fi
echo "fuzz: nothing found"
