// A conversation with the game, as a person has it: every answer is typed
// only once its whole prompt has arrived, which holds only if the game's
// output is flushed before it waits for input. Two things see to that: each
// line is flushed as it is written, and standard input is tied to standard
// output, which flushes the output before every read. It runs on a
// pseudo-terminal and on pipes, where the standard output is fully buffered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "launch.h"
#include "support/c_libraries.h"
#include "support/compare.h"
#include "support/dialogue.h"
#include "support/platform.h"

namespace {

using namespace rps_test;

enum class Console : std::uint8_t { terminal, pipes };

void PrintTo(Console console, std::ostream *out) {
  *out << (console == Console::terminal ? "terminal" : "pipes");
}

// The game's text as it arrives: a terminal shows each newline as a
// carriage return and a line feed; a pipe carries what the game wrote.
std::string shown(Console console, const std::string &text) {
  return console == Console::pipes ? as_written(text) : with_crlf(text);
}

class Conversation : public ::testing::TestWithParam<Console> {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    rps_launch::Spawn spawn;
    spawn.argv = game_command();
    if (GetParam() == Console::terminal) {
      RPS_SKIP_UNLESS(Need::posix_program, "a pseudo-terminal");
      RPS_SKIP_UNLESS(Need::terminal, "a conversation on a terminal");
      const std::array<int, 2> pair = rps_launch::open_terminal();
      from_game_ = pair[0];
      const int terminal = pair[1];
      to_game_ = from_game_;
      spawn.fds = {terminal, terminal, terminal, rps_launch::kClosed};
      pid_ = rps_launch::start(spawn);
      close(terminal);  // the game holds it now; its end shows as EIO here
    } else {
      const std::array<int, 2> in = rps_launch::open_pipe();
      const std::array<int, 2> out = rps_launch::open_pipe();
      spawn.fds = {in[0], out[1], rps_launch::kInherit, rps_launch::kClosed};
      pid_ = rps_launch::start(spawn);
      close(in[0]);
      close(out[1]);
      to_game_ = in[1];
      from_game_ = out[0];
    }
  }

  void TearDown() override {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      rps_launch::wait_until(pid_, std::chrono::steady_clock::now());
    }
    if (to_game_ != from_game_ && to_game_ >= 0) {
      close(to_game_);
    }
    if (from_game_ >= 0) {
      close(from_game_);
    }
  }

  // Types an answer and a newline; a terminal echoes them.
  void type(const std::string &answer) {
    if (HasFatalFailure()) {
      return;  // the conversation has already gone wrong
    }
    const std::string keys = answer + "\n";
    ASSERT_EQ(write(to_game_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    if (GetParam() == Console::terminal) {
      expected_ += shown(GetParam(), keys);
    }
  }

  // Presses keys with no newline after them; a terminal echoes `echoed`.
  void press(const std::string &keys, const std::string &echoed) {
    if (HasFatalFailure()) {
      return;
    }
    ASSERT_EQ(write(to_game_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    expected_ += echoed;
  }

  // Waits until `text` has arrived after all before it, then checks that
  // nothing else has. Where nothing more is expected, it waits until the
  // game closes its end or the deadline passes, so that late output shows.
  void expect(const std::string &text) {
    if (HasFatalFailure()) {
      return;
    }
    expected_ += shown(GetParam(), text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10) * slowness();
    rps_launch::read_until(from_game_, received_, deadline, [&](const std::string &received) {
      return !text.empty() && received.size() >= expected_.size();
    });
    ASSERT_PRED_FORMAT2(same_text, expected_, received_);
  }

  // Waits a few seconds for the game to end; one that has not is killed
  // and reported. Its input is closed first on pipes, so that a game still
  // waiting for an answer sees the end of input rather than hanging.
  std::string how_it_ended() {
    if (GetParam() == Console::pipes) {
      close(to_game_);
      to_game_ = -1;
    }
    const rps_launch::Ended ended = rps_launch::wait_until(
        pid_, std::chrono::steady_clock::now() + std::chrono::seconds(5) * slowness());
    ended_ = true;
    return rps_launch::describe(ended);
  }

 private:
  pid_t pid_ = -1;
  int to_game_ = -1;
  int from_game_ = -1;
  bool ended_ = false;
  std::string expected_;
  std::string received_;
};

TEST_P(Conversation, EachPromptArrivesBeforeTheGameWaits) {
  const std::vector<int> c = computer_draws(3);
  expect(kMenu);
  type(std::to_string(c[0]));
  expect(game(c[0], c[0]) + "no one won the game\n" + kAgain);
  type("maybe");
  expect(kPromptAgain);
  type("0");
  expect(kMenu);
  type("what");
  expect(kMenuAgain);
  type(std::to_string(to_win(c[1])));
  expect(game(c[1], to_win(c[1])) + "User has won 1 games\n" + kAgain);
  type("0");
  expect(kMenu);
  type(std::to_string(to_lose(c[2])));
  expect(game(c[2], to_lose(c[2])) + "Computer has won 1 games\n" + kAgain);
  type("1");
  expect("");
  EXPECT_EQ(how_it_ended(), "exit status 0");
}

// Ctrl-D ends a terminal's input: the game ends quietly with status 0 at
// either prompt, and also when the end comes inside a number too large for
// an int, which must not be forgotten when the failed number is cleared.
using EndOfTerminalInput = Conversation;

TEST_P(EndOfTerminalInput, AtTheMenuEndsTheGame) {
  expect(kMenu);
  press("\x04", "");
  expect("");
  EXPECT_EQ(how_it_ended(), "exit status 0");
}

TEST_P(EndOfTerminalInput, AtThePlayAgainPromptQuits) {
  const int c = computer_draws(1)[0];
  expect(kMenu);
  type(std::to_string(c));
  expect(game(c, c) + "no one won the game\n" + kAgain);
  press("\x04", "");
  expect("");
  EXPECT_EQ(how_it_ended(), "exit status 0");
}

TEST_P(EndOfTerminalInput, AfterATooLargeNumberIsKept) {
  const int c = computer_draws(1)[0];
  expect(kMenu);
  // The first Ctrl-D sends the digits without a newline, the second ends
  // the input while the number is still being read.
  press("99999999999\x04\x04", "99999999999");
  expect(computer_line(c) + "no one won the game\n" + kAgain);
  expect("");
  EXPECT_EQ(how_it_ended(), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(On, EndOfTerminalInput, ::testing::Values(Console::terminal),
                         [](const ::testing::TestParamInfo<Console> &) { return "Terminal"; });

INSTANTIATE_TEST_SUITE_P(On, Conversation, ::testing::Values(Console::terminal, Console::pipes),
                         [](const ::testing::TestParamInfo<Console> &param) {
                           return param.param == Console::terminal ? "Terminal" : "Pipes";
                         });

}  // namespace
