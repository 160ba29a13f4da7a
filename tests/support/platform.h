// What differs between the platforms that the game is tested on, kept in
// this one place so that every expected dialogue is written once: the C
// library (whose rand() draws the computer's choices), how a newline is
// written, how standard input is read, the C library's words for an error,
// how the program is started, and what a test cannot see through the host
// or emulator that runs it or the C++ library and sanitizers it is built
// with. Each platform is a row of one table in platform.cpp, and the
// build's settings fill in the rest of it there.
#ifndef RPS_TESTS_PLATFORM_H
#define RPS_TESTS_PLATFORM_H

#include <string>
#include <vector>

namespace rps_test {

// The C libraries whose rand() the game is tested with.
enum class CLibrary { glibc, windows, musl };

// The C library of the game under test.
CLibrary c_library();

// What some tests need of the game under test and of what runs it: a host
// such as Wine or Node, or an emulator such as qemu, may stand between, and
// the game may be built on libc++ or under the sanitizers.
enum class Need {
  posix_program,       // a POSIX program, where rps.exe is not
  own_peak_memory,     // the peak memory measured is the game's own
  small_peak_memory,   // the game's peak memory is its own code's, no sanitizer's
  default_sigpipe,     // SIGPIPE at its default action kills the game
  closed_descriptors,  // a standard descriptor closed at start stays closed
  directory_read,      // reading a directory fails with EISDIR
  large_memory,        // the game's memory may grow by tens of MiB
  // the game's extraction of an int keeps none of its digits in memory, as
  // libstdc++'s and the Windows runtime's do; libc++ keeps every one
  bounded_number_memory,
};

// Why the game under test cannot show what `need` names here, or nullptr
// when it can.
const char *missing(Need need);

// The C library's text for `error` (one of ENOSPC, EBADF, EPIPE, EISDIR,
// EFBIG and EIO), as the game writes it after "rps: read error: " and the like.
std::string error_text(int error);

// How many times longer than a native run the game may take here: more
// under an emulator or the sanitizers.
int slowness();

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

// Skips a test that needs a POSIX program under test, saying for what.
#define RPS_SKIP_UNLESS_POSIX(what)                                                     \
  if (const char *rps_missing = ::rps_test::missing(::rps_test::Need::posix_program)) { \
    GTEST_SKIP() << rps_missing << ": " << (what);                                      \
  }

// Skips a test that needs what `need` names, saying why it is missing.
#define RPS_SKIP_UNLESS(need)                                            \
  if (const char *rps_missing = ::rps_test::missing(::rps_test::need)) { \
    GTEST_SKIP() << rps_missing;                                         \
  }

#endif
