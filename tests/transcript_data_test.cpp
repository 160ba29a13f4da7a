// The sessions recorded in tests/transcripts/ against the other accounts of
// the dialogue, without running the game: the model's, for every C library
// (a native run already checks the Windows and musl records, and each
// generator against its library's), and the README's sample of play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

#include "support/c_libraries.h"
#include "support/compare.h"
#include "support/dialogue.h"
#include "support/model.h"
#include "support/transcripts.h"

namespace {

using namespace rps_test;

TEST(TranscriptData, TheModelWritesEachSessionAsRecorded) {
  for (const Transcript &t : transcripts()) {
    for (const auto &[library, output] : t.outputs) {
      EXPECT_TRUE(same_text("the model's dialogue", "the recorded one",
                            expected_dialogue(t.input, *find_c_library(library)), output))
          << t.name << " on " << library;
    }
  }
}

// The lines of the first fenced block under "## How to play" in README.md.
std::string sample_of_play() {
  std::ifstream readme(RPS_README);
  std::string line;
  std::string sample;
  bool in_section = false;
  bool in_block = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) {
      in_section = line == "## How to play";
    } else if (in_section && line.rfind("```", 0) == 0) {
      if (in_block) {
        return sample;
      }
      in_block = true;
    } else if (in_block) {
      sample += line + "\n";
    }
  }
  return sample;
}

// `output` as a terminal shows it: each line of `input` echoed after the
// prompt that reads it.
std::string as_echoed(const std::string &output, const std::string &input) {
  std::string shown;
  std::size_t answer = 0;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = std::min(output.find('\n', at), output.size() - 1) + 1;
    const std::string line = output.substr(at, end - at);
    shown += line;
    if ((line == kMenuAgain || line == kPromptAgain) && answer < input.size()) {
      const std::size_t next = std::min(input.find('\n', answer), input.size() - 1) + 1;
      shown += input.substr(answer, next - answer);
      answer = next;
    }
    at = end;
  }
  return shown + input.substr(answer);
}

// The README shows a game as glibc's rand() draws it, as the game built
// on Linux plays it.
TEST(TranscriptData, TheReadmesSampleOfPlayIsTheOneGameSession) {
  const Transcript &one_game = transcript("one-game");
  EXPECT_TRUE(same_text("the one-game session, as a terminal shows it", "README.md's sample",
                        as_echoed(one_game.outputs.at("glibc"), one_game.input), sample_of_play()));
}

}  // namespace
