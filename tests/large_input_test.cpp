// Large and odd input: the game ends in bounded time with status 0,
// writes the dialogue that the model expects, and its memory does not grow
// with the input.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>

#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Sanitizers keep shadow memory of their own, far above this.
constexpr long kPeakMemoryKib = 8L * 1024;
constexpr std::size_t kMiB = std::size_t{1024} * 1024;

RunOptions measured(std::chrono::seconds timeout) {
  RunOptions options;
  options.measure_memory = true;
  options.timeout = timeout;
  return options;
}

void expect_small(const RunResult &run) {
  ASSERT_GT(run.max_rss_kib, 0) << "no memory figure came back";
  if (!kSanitized) {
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

TEST(LargeInput, EndsWithTheExpectedDialogueInBoundedMemory) {
  RPS_SKIP_UNLESS_POSIX("its peak memory, measured through wait4");
  const struct {
    const char *name;
    std::string input;
    bool bounded;  // whether memory stays small whatever the input's size
  } cases[] = {
      {"64 MiB line of junk with no newline", std::string(64 * kMiB, 'x'), true},
      {"64 MiB of digits", std::string(64 * kMiB, '7'), number_read_in_bounded_memory()},
      {"1 MiB of random bytes", random_bytes(kMiB), true},
      {"1 MiB of NUL bytes", std::string(kMiB, '\0'), true},
      {"empty input", "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = run_program(RPS_PROGRAM, c.input, measured(std::chrono::seconds(10)));
    EXPECT_TRUE(run.exited && run.exit_status == 0) << describe_end(run);
    EXPECT_EQ(run.err, "");
    EXPECT_PRED_FORMAT2(same_output, expected_dialogue(c.input), run.out);
    if (c.bounded) {
      expect_small(run);
    }
  }
}

TEST(LargeInput, AReaderThatStopsEarlyDoesNotHangTheGame) {
  RPS_SKIP_UNLESS_POSIX("SIGPIPE, and its peak memory through wait4");
  const std::string endless_play = times(200000, "0\n");
  RunOptions options = measured(std::chrono::seconds(10));
  options.stdout_limit = 100;
  const RunResult run = run_program(RPS_PROGRAM, endless_play, options);
  EXPECT_FALSE(run.timed_out);
  // Death by SIGPIPE is the usual end of a writer whose reader has gone.
  EXPECT_TRUE(!run.exited && run.signal == SIGPIPE) << describe_end(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected_dialogue(endless_play).substr(0, 100));
  expect_small(run);
}

}  // namespace
