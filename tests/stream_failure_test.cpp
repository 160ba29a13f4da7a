// Standard streams that fail: the game must say so on standard error and
// exit with status 1, promptly even on endless input, while the end of its
// input stays a quiet end with status 0.
#include <gtest/gtest.h>

#include <cerrno>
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
  std::optional<Need> need;  // what the platform must give for this case
  std::string input;
  RunOptions options;
  std::string out;
  std::string err;
  std::string end;
};

std::vector<Case> cases() {
  const std::string endless = times(200000, "0\n");  // plays on and on
  const int c = computer_draws(1)[0];
  const std::string one_game = std::to_string(c) + "\n";
  const std::string write_error = "rps: write error: ";
  const std::string read_error = "rps: read error: ";
  std::vector<Case> all;

  RunOptions full_disk;
  full_disk.stdout_file = "/dev/full";
  all.push_back({"FullDisk",
                 {},
                 answers({c, 1}),
                 full_disk,
                 "",
                 write_error + error_text(ENOSPC) + "\n",
                 "exit status 1"});
  RunOptions no_output;
  no_output.close_stdout = true;
  all.push_back({"OutputClosedEndlessInput", Need::closed_descriptors, endless, no_output, "",
                 write_error + error_text(EBADF) + "\n", "exit status 1"});
  RunOptions reader_gone;
  reader_gone.ignore_sigpipe = true;
  reader_gone.stdout_limit = 100;
  all.push_back({"ReaderGoneWithSigpipeIgnoredEndlessInput",
                 {},
                 endless,
                 reader_gone,
                 expected_dialogue(endless).substr(0, 100),
                 write_error + error_text(EPIPE) + "\n",
                 "exit status 1"});
  RunOptions terminal_gone_out;
  terminal_gone_out.stdout_terminal_gone = true;
  all.push_back({"OutputATerminalWhoseOtherSideHasGone", Need::terminal, answers({c, 1}),
                 terminal_gone_out, "", write_error + error_text(EIO) + "\n", "exit status 1"});
  RunOptions directory;
  directory.stdin_file = "/";
  all.push_back({"InputADirectory", Need::directory_read, "", directory, kMenu,
                 read_error + error_text(EISDIR) + "\n", "exit status 1"});
  RunOptions no_input;
  no_input.close_stdin = true;
  all.push_back({"InputClosed", Need::closed_descriptors, "", no_input, kMenu,
                 read_error + error_text(EBADF) + "\n", "exit status 1"});

  // A terminal whose other side has gone fails a read with EIO, here after
  // a part of an answer, where the game is still reading on.
  RunOptions terminal_gone;
  terminal_gone.read_error_after_input = true;
  const std::string eio = read_error + error_text(EIO) + "\n";
  all.push_back(
      {"ReadErrorAtTheMenu", Need::terminal, "", terminal_gone, kMenu, eio, "exit status 1"});
  all.push_back({"ReadErrorInsideALineWithNoNumber", Need::terminal, "rock", terminal_gone, kMenu,
                 eio, "exit status 1"});
  all.push_back({"ReadErrorInsideANumberTooLargeForAnInt", Need::terminal, "99999999999",
                 terminal_gone, kMenu, eio, "exit status 1"});
  all.push_back({"ReadErrorAtThePlayAgainPrompt", Need::terminal, one_game, terminal_gone,
                 expected_dialogue(one_game), eio, "exit status 1"});

  all.push_back({"InputEndsAtTheMenu", {}, "", {}, kMenu, "", "exit status 0"});
  all.push_back({"InputEndsAtThePlayAgainPrompt",
                 {},
                 one_game,
                 {},
                 expected_dialogue(one_game),
                 "",
                 "exit status 0"});
  return all;
}

// Tests print their case by its name.
void PrintTo(const Case &k, std::ostream *out) { *out << k.name; }

class StreamFailure : public ::testing::TestWithParam<Case> {};

TEST_P(StreamFailure, IsReportedWithStatusOneWhileTheEndOfInputIsNot) {
  RPS_SKIP_UNLESS(Need::posix_program,
                  "/dev/full, closed descriptors, pseudo-terminals and SIGPIPE");
  const Case &k = GetParam();
  if (k.need) {
    RPS_SKIP_UNLESS(*k.need, k.name);
  }
  const RunResult run = run_program(k.input, k.options);
  EXPECT_EQ(run.end, k.end);
  EXPECT_EQ(run.err, k.err);
  EXPECT_PRED_FORMAT2(same_output, k.out, run.out);
}

INSTANTIATE_TEST_SUITE_P(Case, StreamFailure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &param) {
                           return std::string(param.param.name);
                         });

// A read that fails once, the reads after it going through: the game must
// stop at that failure rather than take it for a line with no number.
TEST(ReadError, ThatHappensOnceEndsTheGame) {
  RPS_SKIP_UNLESS(Need::preloaded_read, "a read that fails once");
  RunOptions options;
  options.fail_first_read = true;
  const RunResult run = run_program(answers({computer_draws(1)[0], 1}), options);
  EXPECT_EQ(run.end, "exit status 1");
  EXPECT_EQ(run.err, "rps: read error: " + error_text(EIO) + "\n");
  EXPECT_PRED_FORMAT2(same_output, kMenu, run.out);
}

// Standard output that fails at the start of a line, for each line of a
// short session: a menu answered with a word, a game, a play-again prompt
// answered with a word, and 1. The input holds just the answers that the
// game reads before it writes that line, so that a failure seen only at the
// next read would meet the end of input and pass as a quiet end.
struct LineStart {
  std::size_t at;     // the bytes that standard output takes
  std::string input;  // the answers read before the line at `at`
};

std::vector<LineStart> line_starts() {
  const std::vector<std::string> script = {"rock\n", std::to_string(computer_draws(1)[0]) + "\n",
                                           "again\n", "1\n"};
  std::vector<LineStart> starts;
  std::string input;
  std::size_t written = 0;  // the output before the next read
  for (std::size_t read = 0; read <= script.size(); ++read) {
    const std::string out = expected_dialogue(input);
    for (std::size_t at = written; at < out.size(); at = out.find('\n', at) + 1) {
      starts.push_back({at, input});
    }
    written = out.size();
    if (read < script.size()) {
      input += script[read];
    }
  }
  return starts;
}

void PrintTo(const LineStart &line, std::ostream *out) { *out << line.at << " bytes"; }

class OutputFull : public ::testing::TestWithParam<LineStart> {};

TEST_P(OutputFull, AtTheStartOfEachLineIsAWriteError) {
  RPS_SKIP_UNLESS(Need::posix_program, "a file-size limit that the game inherits");
  const LineStart &line = GetParam();
  RunOptions options;
  options.stdout_capacity = line.at;
  const RunResult run = run_program(line.input, options);
  EXPECT_EQ(run.end, "exit status 1");
  EXPECT_EQ(run.err, "rps: write error: " + error_text(EFBIG) + "\n");
  EXPECT_PRED_FORMAT2(same_output, expected_dialogue(line.input).substr(0, line.at), run.out);
}

INSTANTIATE_TEST_SUITE_P(Line, OutputFull, ::testing::ValuesIn(line_starts()),
                         [](const ::testing::TestParamInfo<LineStart> &param) {
                           return "Line" + std::to_string(param.index + 1);
                         });

}  // namespace
