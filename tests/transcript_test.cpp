// One fixed session written out as literal text for each C library that
// the game runs on (in the C library table): the computer's first four
// choices come from that library's rand(). A change of generator, a seed,
// or a line misspelt alike in the game and the tests fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/c_libraries.h"
#include "support/platform.h"
#include "support/run.h"

namespace {

using namespace rps_test;

TEST(Transcript, AFixedSessionPlaysAsWrittenOut) {
  EXPECT_TRUE(plays(kTranscriptSession, c_library().transcript));
}

// The tests' own account of each generator agrees with the choices that its
// transcript shows, and with those written out beside it.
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
