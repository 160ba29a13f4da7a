// What differs between the platforms that the game is tested on, kept in
// this one place so that every expected dialogue is written once: the
// computer's draws (each C library has its own rand()), how a newline is
// written, how standard input is read, and how the program is started.
#ifndef RPS_TESTS_PLATFORM_H
#define RPS_TESTS_PLATFORM_H

#include <cstdint>
#include <string>
#include <vector>

namespace rps_test {

// True when the game under test is a POSIX program; false for rps.exe.
bool posix_target();

// False when the game under test is built on LLVM's libc++, whose
// extraction of an int keeps every digit of the number in memory, where
// libstdc++'s and the Windows runtime's keep none: a run of 64 MiB of
// digits then costs some 100 MiB.
bool number_read_in_bounded_memory();

// The computer's choices, in the order that a run draws them from a
// generator that was never seeded.
class Draws {
 public:
  Draws();
  int next();  // rand() % 3, as the game takes it

 private:
  std::uint32_t state_ = 1;  // the Windows C runtime's generator
};

// The computer's choices of the first `passes` passes of a run.
std::vector<int> computer_draws(int passes);

// `text`, written with "\n" line ends, as the game's standard output holds
// it: on Windows the C runtime writes each newline as CR LF.
std::string as_written(const std::string &text);

// What the game reads of `input` on its standard input: on Windows a text
// stream ends at Ctrl-Z (its CR LF read as LF the reading rules cannot
// tell apart, so it stays).
std::string as_read(const std::string &input);

// The command that runs `program`: through Wine for rps.exe.
std::vector<std::string> command_for(const std::string &program);

}  // namespace rps_test

// Skips a test that needs a POSIX program under test, saying why.
#define RPS_SKIP_UNLESS_POSIX(why)                                 \
  if (!::rps_test::posix_target()) {                               \
    GTEST_SKIP() << "needs a POSIX program under test: " << (why); \
  }

#endif
