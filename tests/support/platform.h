// What differs between the platforms that the game is tested on, kept in
// this one place so that every expected dialogue is written once: the
// computer's draws (each C library has its own rand()), how a newline is
// written, how standard input is read, the C library's words for an error,
// how the program is started, and what a test cannot see through the host
// or emulator that runs it. Each platform is a row of one table in
// platform.cpp.
#ifndef RPS_TESTS_PLATFORM_H
#define RPS_TESTS_PLATFORM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rps_test {

// The C libraries whose rand() the game is tested with.
enum class CLibrary { glibc, windows, musl };

// The C library of the game under test.
CLibrary c_library();

// True when the game under test is a POSIX program; false for rps.exe.
bool posix_target();

// What some tests need of the process that runs the game, beyond a POSIX
// program: a host such as Node or an emulator such as qemu stands between.
enum class Need {
  own_peak_memory,     // the peak memory measured is the game's own
  default_sigpipe,     // SIGPIPE at its default action kills the game
  closed_descriptors,  // a standard descriptor closed at start stays closed
  directory_read,      // reading a directory fails with EISDIR
  large_memory,        // the game's memory may grow by tens of MiB
};

// Why the game under test cannot show what `need` names here, or nullptr
// when it can.
const char *missing(Need need);

// The C library's text for `error` (one of ENOSPC, EBADF, EPIPE, EISDIR,
// EFBIG and EIO), as the game writes it after "rps: read error: " and the like.
std::string error_text(int error);

// How many times longer than a native run the game may take here: more
// under an emulator.
int slowness();

// False when the game under test is built on LLVM's libc++, whose
// extraction of an int keeps every digit of the number in memory, where
// libstdc++'s and the Windows runtime's keep none: a run of 64 MiB of
// digits then costs some 100 MiB.
bool number_read_in_bounded_memory();

// The computer's choices, in the order that a run draws them from the C
// library's generator that was never seeded. Each generator is written out
// here rather than taken from this process's rand(), so that a change in
// the game's generator cannot pass unseen by changing the tests' too.
class Draws {
 public:
  explicit Draws(CLibrary library = c_library());
  int next();  // rand() % 3, as the game takes it

 private:
  std::uint32_t next_rand();

  CLibrary library_;
  std::uint64_t state_ = 0;               // Windows' and musl's state
  std::array<std::uint32_t, 34> ring_{};  // glibc's last 34 values
  std::size_t index_ = 0;                 // glibc's count of values so far
};

// The computer's choices of the first `passes` passes of a run.
std::vector<int> computer_draws(int passes);

// `text`, written with "\n" line ends, as the game's standard output holds
// it: on Windows the C runtime writes each newline as CR LF.
std::string as_written(const std::string &text);

// What the game reads of `input` on its standard input: on Windows a text
// stream ends at Ctrl-Z. Its CR LF comes in as LF, which the reading rules
// treat as the same white space, so the input is otherwise left as it is.
std::string as_read(const std::string &input);

// The command that runs `program`: through the platform's runner, such as
// Wine for rps.exe, qemu for another CPU or Node for WebAssembly.
std::vector<std::string> command_for(const std::string &program);

}  // namespace rps_test

// Skips a test that needs a POSIX program under test, saying why.
#define RPS_SKIP_UNLESS_POSIX(why)                                 \
  if (!::rps_test::posix_target()) {                               \
    GTEST_SKIP() << "needs a POSIX program under test: " << (why); \
  }

// Skips a test that needs what `need` names, saying why it is missing.
#define RPS_SKIP_UNLESS(need)                                            \
  if (const char *rps_missing = ::rps_test::missing(::rps_test::need)) { \
    GTEST_SKIP() << rps_missing;                                         \
  }

#endif
