// The sessions recorded in tests/transcripts/ against the model of the
// dialogue, for every C library, without running the game: a native run
// already checks the Windows and musl records, and each generator against its
// library's.
#include <gtest/gtest.h>

#include <string>

#include "support/c_libraries.h"
#include "support/compare.h"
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

}  // namespace
