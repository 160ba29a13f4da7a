// The sessions recorded in tests/transcripts/, a folder each: the answers
// typed (`input`), the exit status that the game ends with (`status`) and,
// for each C library whose rand() the session is recorded with, what the
// game writes, byte for byte with "\n" line ends (`glibc.out` and the like;
// on Windows each newline comes as CR LF, which as_written() adds). They are
// literal text, apart from the dialogue and model of the test support, so
// that a line misspelt alike in the game and those fails against them.
#ifndef RPS_TESTS_TRANSCRIPTS_H
#define RPS_TESTS_TRANSCRIPTS_H

#include <map>
#include <string>
#include <vector>

namespace rps_test {

struct Transcript {
  std::string name;  // the folder's
  std::string input;
  int status = 0;
  std::map<std::string, std::string> outputs;  // by the C library's name
};

// Every recorded session, in name order, read on first use. Throws, naming
// the file, when a folder lacks its input or status, holds a status that is
// no number, or holds any other file than an output of a C library of the
// table.
const std::vector<Transcript> &transcripts();

// The session recorded as `name`; throws when there is none.
const Transcript &transcript(const std::string &name);

}  // namespace rps_test

#endif
