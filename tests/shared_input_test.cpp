// A file on standard input that a script shares between the game and what
// runs after it: the game must leave it just after the last character that
// it read, however it ends, for the next program to read on from there.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/c_libraries.h"
#include "support/compare.h"
#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

struct Case {
  const char *name;
  std::string input;
  std::string left;  // what the game must leave unread
  RunOptions options;
  std::string end;
  std::optional<Need> need = std::nullopt;  // what the platform must give for this case
};

std::vector<Case> cases() {
  const int c = computer_draws(1)[0];
  const std::string tail = "TAIL\nfor the next program\n";
  // Long enough that the game reads it in many blocks before the quit.
  const std::string long_session = times(3000, std::to_string(c) + "\n0\n");
  const std::string long_tail = times(2000, "the next program's line\n");
  // Standard output full just before the play-again prompt, after the
  // game has read its first answer.
  RunOptions full_after_one_game;
  full_after_one_game.stdout_capacity = expected_dialogue(answers({c})).size() - kAgain.size();
  return {
      // The number ends the answer; the rest of its line is the next reader's.
      {"QuitLeavesTheRestOfItsLine",
       answers({c}) + "1 and more\n" + tail,
       " and more\n" + tail,
       {},
       "exit status 0"},
      {"QuitAfterManyBlocks",
       long_session + answers({c}) + "1\n" + long_tail,
       "\n" + long_tail,
       {},
       "exit status 0"},
      // The game has read all there was; what it read is not given back.
      {"EndOfInputLeavesNothing", answers({c, 0}) + "  \n", "", {}, "exit status 0"},
      // A write fails before the next read: nothing more is taken.
      {"WriteErrorLeavesWhatWasNotRead", answers({c, 1}) + tail, "\n1\n" + tail,
       full_after_one_game, "exit status 1", Need::posix_program},
  };
}

void PrintTo(const Case &k, std::ostream *out) { *out << k.name; }

class SharedInput : public ::testing::TestWithParam<Case> {};

TEST_P(SharedInput, IsLeftJustAfterTheLastCharacterRead) {
  const Case &k = GetParam();
  if (k.need) {
    RPS_SKIP_UNLESS(*k.need, k.name);
  }
  RunOptions options = k.options;
  options.input_in_file = true;
  const RunResult run = run_program(k.input, options);
  EXPECT_EQ(run.end, k.end);
  EXPECT_PRED_FORMAT2(same_text, k.left, run.input_left);
  EXPECT_PRED_FORMAT2(same_output, expected_dialogue(k.input).substr(0, options.stdout_capacity),
                      run.out);
}

INSTANTIATE_TEST_SUITE_P(Case, SharedInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &param) {
                           return std::string(param.param.name);
                         });

}  // namespace
