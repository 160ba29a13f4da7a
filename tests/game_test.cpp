// The game's functions, called in-process, with standard output captured.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "rps.h"
#include "support/compare.h"
#include "support/dialogue.h"

namespace {

using rps_test::same_text;

// Sends std::cout into a string for the life of the test.
class CapturedOutput : public ::testing::Test {
 protected:
  // rdbuf installs the new buffer and returns the old one, which is kept so that TearDown can put
  // it back.
  void SetUp() override { saved_ = std::cout.rdbuf(captured_.rdbuf()); }
  // This has to happen before captured_ is destroyed, or std::cout would go on writing through a
  // dangling buffer.
  void TearDown() override { std::cout.rdbuf(saved_); }
  // The text builds up over the whole test and is never reset, so a test that checks one call
  // notes the size first and compares only what follows it.
  std::string output() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf *saved_ = nullptr;
};

using PlayingGame = CapturedOutput;

TEST_F(PlayingGame, EachPairOfChoicesWritesItsLinesAndResult) {
  for (const rps_test::Game &g : rps_test::all_games()) {
    SCOPED_TRACE("computer " + std::to_string(g.computer) + ", user " + std::to_string(g.user));
    const std::size_t before = output().size();
    EXPECT_EQ(playing_game(g.computer, g.user), g.result);
    EXPECT_PRED_FORMAT2(same_text, g.lines, output().substr(before));
  }
}

TEST_F(PlayingGame, UserChoiceOutsideTheMenuWritesOnlyTheComputersLine) {
  for (const int computer : {0, 1, 2}) {
    // 3 is the first number past the menu and -1 the first below it; the two limits catch
    // arithmetic on the choice that would overflow.
    for (const int user : {3, -1, INT_MAX, INT_MIN}) {
      SCOPED_TRACE("computer " + std::to_string(computer) + ", user " + std::to_string(user));
      const std::size_t before = output().size();
      EXPECT_EQ(playing_game(computer, user), 0);
      EXPECT_PRED_FORMAT2(same_text, rps_test::computer_line(computer), output().substr(before));
    }
  }
}

TEST_F(PlayingGame, ComputerChoiceOutsideTheMenuWritesNothing) {
  // The user's 0 is a valid choice, so the computer's number alone makes these calls write
  // nothing.
  for (const int computer : {3, -1}) {
    EXPECT_EQ(playing_game(computer, 0), 0);
  }
  EXPECT_EQ(output(), "");
}

TEST(WhoIsTheWinner, KeepsOneAndMinusOneAndMapsTheRestToNobody) {
  const struct {
    int game_result;
    // 2 and -2 show that the exact values count and not the sign: a positive result other than 1
    // is still nobody's win.
    int winner;
  } cases[] = {{1, 1}, {-1, -1}, {0, 0}, {2, 0}, {-2, 0}, {INT_MAX, 0}, {INT_MIN, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(who_is_the_winner(c.game_result), c.winner) << "game result " << c.game_result;
  }
}

TEST(PlayingMatches, TwoGameWinsSettleAMatchTheUsersFirst) {
  const struct {
    int user_games;
    int computer_games;
    // At 2 to 2 the user's games are looked at first, which gives 1. A count of 3 settles nothing,
    // since the match is decided at exactly two.
    int match;
  } cases[] = {{2, 0, 1}, {2, 1, 1}, {2, 2, 1}, {0, 2, -1}, {1, 2, -1},
               {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 0, 0},  {0, 3, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(playing_matches(c.user_games, c.computer_games), c.match)
        << "games " << c.user_games << " to " << c.computer_games;
  }
}

// A stream buffer whose end of input does not stick: after each empty part
// it reports the end once and then gives the next part, as a terminal does
// after Ctrl-D.
class ReadsAgain : public std::streambuf {
 public:
  explicit ReadsAgain(std::vector<std::string> parts) : parts_(std::move(parts)) {}

  // What is left for later reads.
  [[nodiscard]] std::string unread() const {
    // The current part's unread characters lie between gptr and egptr; parts not yet handed out
    // follow. Before the first read both pointers are null, which makes an empty string.
    std::string rest(gptr(), egptr());
    for (std::size_t i = next_; i < parts_.size(); ++i) {
      rest += parts_[i];
    }
    return rest;
  }

 protected:
  int_type underflow() override {
    if (next_ == parts_.size()) {
      return traits_type::eof();
    }
    // The index moves on even for an empty part, so its end of input is reported once and the next
    // call goes on to the part after it.
    std::string &part = parts_[next_++];
    // The read pointers point straight into the stored string, so parts_ must not change while the
    // stream is being read.
    setg(part.data(), part.data(), part.data() + part.size());
    // to_int_type keeps a byte such as 0xff from being mistaken for the end of input.
    return part.empty() ? traits_type::eof() : traits_type::to_int_type(part[0]);
  }

 private:
  std::vector<std::string> parts_;
  std::size_t next_ = 0;
};

// The prompts read from a ReadsAgain in place of standard input.
class PromptsOnInput : public CapturedOutput {
 protected:
  void TearDown() override {
    std::cin.rdbuf(saved_);
    std::cin.clear();
    CapturedOutput::TearDown();
  }
  [[nodiscard]] std::string unread() const { return input_->unread(); }
  void feed(std::vector<std::string> parts) {
    input_ = std::make_unique<ReadsAgain>(std::move(parts));
    saved_ = std::cin.rdbuf(input_.get());
    std::cin.clear();
  }

 private:
  std::unique_ptr<ReadsAgain> input_;
  std::streambuf *saved_ = nullptr;
};

TEST_F(PromptsOnInput, AnEndOfInputInsideATooLargeNumberIsKept) {
  // The digits have no newline after them, so the reader meets the empty part's end while still
  // inside the number. Had that end been forgotten, the next prompt would read the 0 and return 0
  // instead of 1.
  feed({"99999999999", "", "0\n"});
  EXPECT_EQ(getting_user_options(), INT_MAX);
  EXPECT_FALSE(input_ended()) << "the number was an answer";
  EXPECT_EQ(quitorExit(), 1) << "the input had ended: nothing may be read after it";
  EXPECT_TRUE(input_ended());
}

// At the end of input a prompt stops reading at once, even where more
// would follow: it writes nothing more and leaves the rest unread.
TEST_F(PromptsOnInput, AtTheEndOfInputEachPromptGivesItsNoAnswerValue) {
  feed({"", "2\n"});
  EXPECT_EQ(getting_user_options(), 0);
  EXPECT_TRUE(input_ended());
  EXPECT_EQ(unread(), "2\n");
  // The menu is already captured, so the second prompt's text is compared from this offset.
  const std::size_t after_menu = output().size();
  EXPECT_PRED_FORMAT2(same_text, rps_test::kMenu, output());
  feed({"", "0\n"});
  EXPECT_EQ(quitorExit(), 1);
  EXPECT_TRUE(input_ended());
  EXPECT_EQ(unread(), "0\n");
  EXPECT_PRED_FORMAT2(same_text, rps_test::kAgain, output().substr(after_menu));
}

// 1 quits; every other number, the largest and smallest included, plays on.
TEST_F(PromptsOnInput, QuitOrExitIsOneForTheAnswerOneAndZeroForAnyOther) {
  // Blank lines and spaces before the number are skipped, and 11 shows that the whole number is
  // compared, not its first digit.
  const std::vector<std::pair<std::string, int>> answers = {
      {"1\n", 1},  {"  \n 1\n", 1}, {"0\n", 0},           {"2\n", 0},
      {"-1\n", 0}, {"11\n", 0},     {"99999999999\n", 0}, {"-99999999999\n", 0}};
  for (const auto &[answer, expected] : answers) {
    feed({answer});
    EXPECT_EQ(quitorExit(), expected) << "answer " << answer;
    EXPECT_FALSE(input_ended()) << "answer " << answer;
  }
}

TEST_F(PromptsOnInput, ALastAnswerWithNoNewlineIsNoEndOfInput) {
  // The end of input is what finishes this number, yet it still counts as an answer.
  feed({"2"});
  EXPECT_EQ(getting_user_options(), 2);
  EXPECT_FALSE(input_ended());
}

TEST(CountUp, GrowsByOneAndHoldsAtTheLargestInt) {
  EXPECT_EQ(count_up(0), 1);
  EXPECT_EQ(count_up(41), 42);
  // This is the last value that can really grow; one more would overflow a signed int, which is
  // undefined behaviour, so the count stays put.
  EXPECT_EQ(count_up(INT_MAX - 1), INT_MAX);
  EXPECT_EQ(count_up(INT_MAX), INT_MAX);
}

}  // namespace
