// The sessions recorded in tests/transcripts/ for the C library that the
// game runs on (in the C library table): the computer's choices come from
// that library's rand(). A change of generator, a seed, or a line misspelt
// alike in the game and the tests fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/c_libraries.h"
#include "support/platform.h"
#include "support/run.h"
#include "support/transcripts.h"

namespace {

using namespace rps_test;

TEST(Transcript, EachSessionRecordedForThisCLibraryPlaysAsRecorded) {
  const std::string library = c_library().name;
  bool any = false;
  for (const Transcript &t : transcripts()) {
    const auto output = t.outputs.find(library);
    if (output != t.outputs.end()) {
      any = true;
      EXPECT_TRUE(plays_to_status(t.input, output->second, t.status)) << t.name;
    }
  }
  EXPECT_TRUE(any) << "no session in tests/transcripts/ is recorded for " << library;
}

// The tests' own account of each generator agrees with the choices written
// out beside it; transcript_data_test holds it to the recorded sessions.
TEST(Transcript, EachGeneratorDrawsTheChoicesWrittenOut) {
  for (const CLibrary &library : c_libraries()) {
    Draws draws(library);
    std::vector<int> drawn;
    drawn.reserve(library.first_choices.size());
    for (std::size_t i = 0; i < library.first_choices.size(); ++i) {
      drawn.push_back(draws.next());
    }
    EXPECT_EQ(drawn, library.first_choices) << library.name;
  }
}

}  // namespace
