// Standard streams that fail: the game must say so on standard error and
// exit with status 1, promptly even on endless input, while the end of its
// input stays a quiet end with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

TEST(StreamFailure, IsReportedWithStatusOneAndTheEndOfInputIsNot) {
  RPS_SKIP_UNLESS_POSIX("/dev/full, closed descriptors and SIGPIPE");
  const std::string endless = times(200000, "0\n");  // plays on and on
  const int c = computer_draws(1)[0];
  const std::string one_game = std::to_string(c) + "\n";
  struct Case {
    const char *name;
    std::string input;
    RunOptions options;
    std::string out;
    std::string err;
    std::string end;
  };
  std::vector<Case> cases;
  RunOptions full_disk;
  full_disk.stdout_file = "/dev/full";
  cases.push_back({"full disk", answers({c, 1}), full_disk, "",
                   "rps: write error: No space left on device\n", "exit status 1"});
  RunOptions no_output;
  no_output.close_stdout = true;
  cases.push_back({"output closed, endless input", endless, no_output, "",
                   "rps: write error: Bad file descriptor\n", "exit status 1"});
  RunOptions reader_gone;
  reader_gone.ignore_sigpipe = true;
  reader_gone.stdout_limit = 100;
  cases.push_back({"reader gone with SIGPIPE ignored, endless input", endless, reader_gone,
                   expected_dialogue(endless).substr(0, 100), "rps: write error: Broken pipe\n",
                   "exit status 1"});
  RunOptions directory;
  directory.stdin_file = "/";
  cases.push_back({"input a directory", "", directory, kMenu, "rps: read error: Is a directory\n",
                   "exit status 1"});
  RunOptions no_input;
  no_input.close_stdin = true;
  cases.push_back({"input closed", "", no_input, kMenu, "rps: read error: Bad file descriptor\n",
                   "exit status 1"});
  // A terminal whose other side has gone fails a read with EIO, here after
  // a part of an answer, where the game is still reading on.
  RunOptions terminal_gone;
  terminal_gone.read_error_after_input = true;
  const std::string eio = "rps: read error: Input/output error\n";
  cases.push_back({"read error at the menu", "", terminal_gone, kMenu, eio, "exit status 1"});
  cases.push_back({"read error inside a line with no number", "rock", terminal_gone, kMenu, eio,
                   "exit status 1"});
  cases.push_back({"read error inside a number too large for an int", "99999999999", terminal_gone,
                   kMenu, eio, "exit status 1"});
  cases.push_back({"read error at the play-again prompt", one_game, terminal_gone,
                   expected_dialogue(one_game), eio, "exit status 1"});
  cases.push_back({"input ends at the menu", "", {}, kMenu, "", "exit status 0"});
  cases.push_back({"input ends at the play-again prompt",
                   one_game,
                   {},
                   expected_dialogue(one_game),
                   "",
                   "exit status 0"});

  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const RunResult run = run_program(RPS_PROGRAM, k.input, k.options);
    EXPECT_EQ(describe_end(run), k.end);
    EXPECT_EQ(run.err, k.err);
    EXPECT_PRED_FORMAT2(same_output, k.out, run.out);
  }
}

}  // namespace
