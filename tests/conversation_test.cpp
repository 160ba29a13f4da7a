// A conversation with the game, as a person has it: every answer is typed
// only once its whole prompt has arrived, which holds only if each prompt is
// flushed before the game waits for input. It runs on a pseudo-terminal and
// on pipes, where the standard output is fully buffered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "support/dialogue.h"

namespace {

using namespace rps_test;

enum class Console { terminal, pipes };

void PrintTo(Console console, std::ostream *out) {
  *out << (console == Console::terminal ? "terminal" : "pipes");
}

// The game's text as it arrives: a terminal shows each newline as a
// carriage return and a line feed.
std::string shown(Console console, const std::string &text) {
  if (console == Console::pipes) {
    return text;
  }
  std::string screen;
  for (const char c : text) {
    screen += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return screen;
}

class Conversation : public ::testing::TestWithParam<Console> {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    if (GetParam() == Console::terminal) {
      int master = -1;
      pid_ = forkpty(&master, nullptr, nullptr, nullptr);
      from_game_ = master;
      to_game_ = master;
    } else {
      std::array<int, 2> in{};
      std::array<int, 2> out{};
      ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
      pid_ = fork();
      if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
      } else {
        close(in[0]);
        close(out[1]);
        to_game_ = in[1];
        from_game_ = out[0];
      }
    }
    ASSERT_GE(pid_, 0) << "could not start the game";
    if (pid_ == 0) {
      std::signal(SIGPIPE, SIG_DFL);
      execl(RPS_PROGRAM, RPS_PROGRAM, static_cast<char *>(nullptr));
      _exit(127);
    }
  }

  void TearDown() override {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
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

  // Waits until `text` has arrived after all before it, then checks that
  // nothing else has.
  void expect(const std::string &text) {
    if (HasFatalFailure()) {
      return;
    }
    expected_ += shown(GetParam(), text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.size() < expected_.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{from_game_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t n = read(from_game_, buffer.data(), buffer.size());
      if (n <= 0) {
        break;  // the game has closed its end
      }
      received_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ASSERT_PRED_FORMAT2(same_text, expected_, received_);
  }

  int exit_status() {
    int status = 0;
    ended_ = waitpid(pid_, &status, 0) == pid_;
    return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(On, Conversation, ::testing::Values(Console::terminal, Console::pipes),
                         [](const ::testing::TestParamInfo<Console> &param) {
                           return param.param == Console::terminal ? "Terminal" : "Pipes";
                         });

}  // namespace
