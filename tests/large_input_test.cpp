// Large and odd input: the game ends in bounded time with status 0,
// writes the dialogue that the model expects, and its memory does not grow
// with the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <random>
#include <string>

#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

constexpr long kPeakMemoryKib = 8L * 1024;
constexpr std::size_t kMiB = std::size_t{1024} * 1024;
// The memory bound is what the largest inputs prove. Under the sanitizers
// and under an emulator it is not checked, and a smaller run proves the rest.
const std::size_t kLargeMiB = slowness() > 1 ? 8 : 64;

RunOptions measured(std::chrono::milliseconds timeout) {
  RunOptions options;
  options.measure_memory = true;
  options.timeout = timeout;
  return options;
}

void expect_small(const RunResult &run) {
  ASSERT_GT(run.max_rss_kib, 0) << "no memory figure came back";
  if (!missing(Need::small_peak_memory)) {
    EXPECT_LT(run.max_rss_kib, kPeakMemoryKib) << "peak memory in KiB";
  }
}

std::string random_bytes(std::size_t size) {
  std::mt19937 rng(20261221);
  std::string bytes(size, '\0');
  for (char &b : bytes) {
    b = static_cast<char>(rng() & 0xff);
  }
  return bytes;
}

// A deadline for a run on `input` that leaves a wide margin over a slow but
// sound run: at least 10 s, and 10 times what the same kind of input takes
// here and now, timed on its first MiB, scaled to the whole. A busy machine
// stretches both alike; a hang still ends at the deadline, which stays
// inside the test's own time limit of five minutes.
std::chrono::milliseconds deadline_for(const std::string &input) {
  const std::chrono::milliseconds least = std::chrono::milliseconds(10000) * slowness();
  constexpr std::chrono::milliseconds most{240000};
  if (input.size() <= kMiB) {
    return least;
  }
  const auto start = std::chrono::steady_clock::now();
  RunOptions options;
  options.timeout = least;
  run_program(input.substr(0, kMiB), options);
  const auto small = std::chrono::steady_clock::now() - start;
  const auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(
      small * 10 * static_cast<long>(input.size() / kMiB));
  return std::clamp(scaled, least, most);
}

struct Case {
  const char *name;
  std::string (*input)();  // made only in the test that runs it
  bool bounded;            // whether memory stays small whatever the input's size
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class LargeInput : public ::testing::TestWithParam<Case> {};

TEST_P(LargeInput, EndsWithTheExpectedDialogue) {
  if (!GetParam().bounded) {
    RPS_SKIP_UNLESS(Need::large_memory, "an input that the game holds in memory");
  }
  const std::string input = GetParam().input();
  RunOptions options;
  options.timeout = deadline_for(input);
  EXPECT_TRUE(plays(input, expected_dialogue(input), options));
}

TEST_P(LargeInput, KeepsItsMemoryBounded) {
  RPS_SKIP_UNLESS(Need::own_peak_memory, "the game's peak memory");
  if (!GetParam().bounded) {
    RPS_SKIP_UNLESS(Need::bounded_number_memory, "a number's memory kept small");
  }
  const std::string input = GetParam().input();
  const RunResult run = run_program(input, measured(deadline_for(input)));
  EXPECT_EQ(run.end, "exit status 0");
  expect_small(run);
}

INSTANTIATE_TEST_SUITE_P(
    Of, LargeInput,
    ::testing::Values(Case{"LineOfJunkWithNoNewline",
                           [] { return std::string(kLargeMiB * kMiB, 'x'); }, true},
                      Case{"Digits", [] { return std::string(kLargeMiB * kMiB, '7'); },
                           !missing(Need::bounded_number_memory)},
                      Case{"RandomBytes", [] { return random_bytes(kMiB); }, true},
                      Case{"NulBytes", [] { return std::string(kMiB, '\0'); }, true},
                      Case{"NoInputAtAll", [] { return std::string(); }, true}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(LargeInput, AReaderThatStopsEarlyDoesNotHangTheGame) {
  RPS_SKIP_UNLESS(Need::default_sigpipe, "a game killed by SIGPIPE");
  const std::string endless_play = times(200000, "0\n");
  RunOptions options;
  options.stdout_limit = 100;
  const RunResult run = run_program(endless_play, options);
  EXPECT_FALSE(run.timed_out);
  // Death by SIGPIPE is the usual end of a writer whose reader has gone.
  EXPECT_TRUE(!run.exited && run.signal == SIGPIPE) << run.end;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected_dialogue(endless_play).substr(0, 100));
}

}  // namespace
