// Runs a program as a child process with a scripted standard input and
// collects what it wrote, how it ended and how much memory it used; and the
// one check of a game played to its end.
#ifndef RPS_TESTS_RUN_H
#define RPS_TESTS_RUN_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "platform.h"

namespace rps_test {

struct RunOptions {
  // Start the child with no standard input at all (descriptor 0 closed).
  bool close_stdin = false;
  // Or with this file opened as its standard input, in place of `input`.
  std::string stdin_file;
  // Or with `input` and then a read error, EIO, as a terminal whose other
  // side has gone: the input is the master side of a pseudo-terminal that
  // holds `input` (a few KiB at most) and whose slave side is closed.
  bool read_error_after_input = false;
  // Or with `input` in a regular file, shared with this process as a file
  // is shared between programs that a script runs in turn; what the game
  // leaves of it unread is collected.
  bool input_in_file = false;
  // Start the child with no standard output, or with this file opened as
  // its standard output; either way nothing of it is collected.
  bool close_stdout = false;
  std::string stdout_file;
  // Or with a new regular file that takes this many bytes and fails every
  // write past them with EFBIG (a file-size limit, with SIGXFSZ ignored);
  // what the file holds is collected.
  std::size_t stdout_capacity = std::string::npos;
  // Or with a terminal whose other side has gone, which fails every write
  // with EIO.
  bool stdout_terminal_gone = false;
  // Start the child with SIGPIPE ignored rather than at its default.
  bool ignore_sigpipe = false;
  // Close our end of the child's standard output once this many bytes have
  // arrived, as a reader that stops early does.
  std::size_t stdout_limit = std::string::npos;
  // The child is killed when it has not ended by then.
  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000) * slowness();
  // Measure the program's peak memory, through a small launcher process.
  bool measure_memory = false;
  // Preload into the game a library that fails its first read() of
  // standard input with EIO, as a flaky device might, once.
  bool fail_first_read = false;
};

struct RunResult {
  std::string out;
  std::string err;
  bool timed_out = false;
  bool exited = false;             // ended through exit or return from main
  int exit_status = -1;            // when exited
  int signal = 0;                  // the signal that ended it, when not exited
  long max_rss_kib = -1;           // peak resident memory, with measure_memory
  std::string input_left;          // with input_in_file: the file past where the game left it
  bool first_read_failed = false;  // with fail_first_read: the preloaded library failed a read
  std::string end;                 // how it ended, in words, for failure messages
  // What the runner (Wine, Node, qemu) did when it did not start the game,
  // which fails the test; empty when the game ran.
  std::string runner_failure;
};

// Runs the game under test, feeding it `input` on standard input. A run
// that the runner did not start fails the test, saying so rather than
// comparing what the game never wrote; where the runner is known to flake,
// the start is tried again first, and each retry noted on standard error.
// The game's own result is never run again.
RunResult run_program(const std::string &input, const RunOptions &options = {});

// Whether the run ended as a game should: through exit with status 0.
inline bool succeeded(const RunResult &result) { return result.exited && result.exit_status == 0; }

// Plays `input` through the game under test and checks that it ends
// through exit with `status`, writes `expected` (as this platform writes
// it) and nothing on standard error; the failure message says each way in
// which it did not.
::testing::AssertionResult plays_to_status(const std::string &input, const std::string &expected,
                                           int status, const RunOptions &options = {});

// The same for a game that succeeds, with exit status 0.
inline ::testing::AssertionResult plays(const std::string &input, const std::string &expected,
                                        const RunOptions &options = {}) {
  return plays_to_status(input, expected, 0, options);
}

}  // namespace rps_test

#endif
