// Randomized sessions of hostile input against the real program. Each one
// must end in time with exit status 0, nothing on standard error, and the
// dialogue that the model works out for the same input.
//
// RPS_HOSTILE_SEED=<seed> replays one session; RPS_HOSTILE_SESSIONS sets
// how many each shard runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/compare.h"
#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

// Shards are separate tests, which ctest runs side by side.
constexpr int kShards = 16;

std::string pick(std::mt19937_64 &rng, const std::vector<std::string> &from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

// One session's input: answers of every kind, numbers beyond int, odd white space between them,
// and often cut short at a random byte.
std::string hostile_input(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  static const std::vector<std::string> choices = {"0", "1", "2"};
  static const std::vector<std::string> play_on = {"0", "0", "0", "2", "-1", "100"};
  static const std::vector<std::string> out_of_range = {"3", "-1", "-3", "100", "+1", "-0", "007"};
  static const std::vector<std::string> at_the_limits = {
      "2147483647", "-2147483648", "2147483648", "-2147483649", "99999999999", "-99999999999"};
  static const std::vector<std::string> junk = {
      "rock",     "x",    "?",   "-",   "+",  "--1", "+-2",  "- 1",    std::string(1, '\0'),
      "\xff\xfe", "\x80", "1e5", "0x1", "2x", "1.5", "quit", "\x1b[A", "\x04"};
  static const std::vector<std::string> gaps = {" ",    "\n", "\n", "\n",     "\t",
                                                "\r\n", "\v", "\f", "  \n\n", " \t\r\n"};
  std::string input;
  const int tokens = std::uniform_int_distribution<int>(0, 40)(rng);
  for (int i = 0; i < tokens; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 40) {
      input += pick(rng, choices);
    } else if (kind < 65) {
      input += pick(rng, play_on);
    } else if (kind < 72) {
      input += pick(rng, out_of_range);
    } else if (kind < 78) {
      input += pick(rng, at_the_limits);
    } else if (kind < 80) {
      input += std::string(30, '0') + pick(rng, choices);
    } else {
      input += pick(rng, junk);
    }
    input += pick(rng, gaps);
  }
  const int ending = std::uniform_int_distribution<int>(0, 3)(rng);
  if (ending == 0) {
    input += "1\n";  // a quit at whichever prompt comes next
  } else if (ending == 1 && !input.empty()) {
    input.resize(std::uniform_int_distribution<std::size_t>(0, input.size())(rng));
  } else if (ending == 2 && !input.empty() && input.back() == '\n') {
    input.pop_back();  // no final newline
  }
  return input;
}

// Checks one session; on failure the message carries its seed and input.
void check_session(std::uint64_t seed) {
  const std::string input = hostile_input(seed);
  EXPECT_TRUE(plays(input, expected_dialogue(input)))
      << "session " << seed << " (replay with RPS_HOSTILE_SEED=" << seed << ")\n"
      << "input: \"" << escaped(input) << "\"";
}

// A count from the environment, or `fallback` when it is unset or no count.
long env_count(const char *name, long fallback) {
  const char *text = std::getenv(name);
  if (text == nullptr) {
    return fallback;
  }
  char *end = nullptr;
  const long count = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && count >= 0 ? count : fallback;
}

class HostileSessions : public ::testing::TestWithParam<int> {};

TEST_P(HostileSessions, EndCleanlyWithTheModelsDialogue) {
  if (const char *replay = std::getenv("RPS_HOSTILE_SEED")) {
    if (GetParam() == 0) {
      check_session(std::strtoull(replay, nullptr, 10));
    }
    return;
  }
  const long sessions = env_count("RPS_HOSTILE_SESSIONS", 200);
  // The first failing session is reported; the rest of the shard is skipped.
  for (long i = 0; i < sessions && !HasFailure(); ++i) {
    // Shard s runs seeds s * 1000003 on: a stride above any session count,
    // so that no two shards play the same session.
    check_session((static_cast<std::uint64_t>(GetParam()) * 1000003U) +
                  static_cast<std::uint64_t>(i));
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, HostileSessions, ::testing::Range(0, kShards));

}  // namespace
