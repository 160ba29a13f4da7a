// What differs between the platforms that the game is tested on, kept in
// one table in platform.cpp so that every expected dialogue is written
// once: the C library (whose rand() draws the computer's choices), how a
// newline is written, how standard input is read, what runs the game (Wine,
// Node, qemu) and what a test cannot see through it. The suite is built
// once; the environment of each run picks the row and the game:
//
//   RPS_TEST_PLATFORM  the row: native (the default), libcxx, windows, wasi,
//                      qemu, or qemu-static (no libraries of the target's)
//   RPS_TEST_PROGRAM   the game under test; unset, the one built with the tests
//   RPS_ARCH           for qemu and qemu-static, the Debian architecture, a row of
//                      cmake/architectures
#ifndef RPS_TESTS_PLATFORM_H
#define RPS_TESTS_PLATFORM_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "c_libraries.h"

namespace rps_test {

// What some tests need of the game under test and of what runs it: a host
// such as Wine or Node, or an emulator such as qemu, may stand between, and
// the game may be built on libc++ or under the sanitizers.
enum class Need : std::uint8_t {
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
  // the game reads through the C library's read(), which a library
  // preloaded into it can replace: it is linked dynamically, runs with no
  // emulator between, and reads other than through stdio (as libc++ does)
  preloaded_read,
  // a pseudo-terminal can be opened here: /dev/pts is mounted, as a
  // container or a chroot may not have it
  terminal,
};

// Why the game under test cannot show what `need` names here, or nothing
// when it can.
std::optional<std::string> missing(Need need);

// The C library of the game under test.
const CLibrary &c_library();

// The C library's text for `error` (one of ENOSPC, EBADF, EPIPE, EISDIR,
// EFBIG and EIO), as the game writes it after "rps: read error: " and the like.
std::string error_text(int error);

// How many times longer than a native run the game may take here: more
// under an emulator or the sanitizers.
int slowness();

// `text` with each newline written as CR LF.
std::string with_crlf(const std::string &text);

// `text`, written with "\n" line ends, as the game's standard output holds
// it: on Windows the C runtime writes each newline as CR LF.
std::string as_written(const std::string &text);

// What the game reads of `input` on its standard input: on Windows a text
// stream ends at Ctrl-Z. Its CR LF comes in as LF, which the reading rules
// treat as the same white space, so the input is otherwise left as it is.
std::string as_read(const std::string &input);

// What runs the game under test, as a message names it ("Wine", "Node",
// "qemu"); null for a game that runs by itself.
const char *runner_name();

// Whether that runner is known to fail now and then to start the game, so
// that a run it did not start may be started again.
bool runner_start_flakes();

// The command that runs the game under test: its path, after the
// platform's runner, such as Wine for rps.exe, qemu for another CPU or
// Node for WebAssembly.
std::vector<std::string> game_command();

}  // namespace rps_test

// Skips the test when the game under test cannot show what `need` names,
// saying why, and for what the test needed it.
#define RPS_SKIP_UNLESS(need, for_what)                                   \
  if (const auto rps_missing = ::rps_test::missing(need)) {               \
    GTEST_SKIP() << *rps_missing << " (needed for " << (for_what) << ")"; \
  }

#endif
