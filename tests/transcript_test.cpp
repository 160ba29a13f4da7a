// One fixed session written out as literal text, for each C library that
// the game runs on: the computer's first four choices come from that
// library's rand(), and every line is spelt here as the console shows it,
// apart from the test support's dialogue and model. A change of generator,
// a seed, or a line misspelt alike in the game and the tests fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/generators.h"
#include "support/run.h"

namespace {

using namespace rps_test;

// Rock, paper, scissors and rock again, each game followed by "play again",
// and then a quit.
const std::string kSession = "0\n0\n1\n0\n2\n0\n0\n1\n";

const std::string kMenuLines = R"(WELCOME TO ROCK PAPER SCISSORS GAME

{0} ROCK
{1} PAPER
{2} SCISSORS

ENTER YOUR CHOICE
)";

const std::string kAgainLines = R"(DO U WANNA QUIT OR PLAY AGAIN
press 1 to quit
press 0 to play agin
Enter Ur Choice
)";

// The computer plays paper, paper, rock and paper.
const std::string kGlibc = kMenuLines + R"(Computer chooses paper
user chooses rock
paper covers the rock
Computer has won this game
Computer has won 1 games
)" + kAgainLines + kMenuLines +
                           R"(Computer chooses paper
we both are the same
it is a draw
no one won the game
)" + kAgainLines + kMenuLines +
                           R"(Computer chooses rock
User chooses scissors
Rock blunts the scissors
Computer has won this game
Computer has won 2 games
Computer has won 1 matches
)" + kAgainLines + kMenuLines +
                           R"(Computer chooses paper
user chooses rock
paper covers the rock
Computer has won this game
Computer has won 1 games
)" + kAgainLines;

// Scissors, scissors, paper and paper.
const std::string kWindows = kMenuLines + R"(computer chooses scissors
user chooses rock
Rock blunts the scissors
user has won this game
User has won 1 games
)" + kAgainLines + kMenuLines +
                             R"(computer chooses scissors
user chooses paper
scissor cuts the paper
Computer has won this game
Computer has won 1 games
)" + kAgainLines + kMenuLines +
                             R"(Computer chooses paper
user chooses scissors
scissor cuts the paper
user has won this game
User has won 2 games
User has won 1 matches
)" + kAgainLines + kMenuLines +
                             R"(Computer chooses paper
user chooses rock
paper covers the rock
Computer has won this game
Computer has won 1 games
)" + kAgainLines;

// Rock, scissors, scissors and scissors.
const std::string kMusl = kMenuLines + R"(Computer chooses rock
User also chooses rock
We are both  the same chooses
It is a draw
no one won the game
)" + kAgainLines + kMenuLines +
                          R"(computer chooses scissors
user chooses paper
scissor cuts the paper
Computer has won this game
Computer has won 1 games
)" + kAgainLines + kMenuLines +
                          R"(computer chooses scissors
user also chooses scissors
we both are the same
it is a draw
no one won the game
)" + kAgainLines + kMenuLines +
                          R"(computer chooses scissors
user chooses rock
Rock blunts the scissors
user has won this game
User has won 1 games
)" + kAgainLines;

const std::string &transcript(CLibrary library) {
  switch (library) {
    case CLibrary::windows:
      return kWindows;
    case CLibrary::musl:
      return kMusl;
    case CLibrary::glibc:
      break;
  }
  return kGlibc;
}

TEST(Transcript, AFixedSessionPlaysAsWrittenOut) {
  EXPECT_TRUE(plays(RPS_PROGRAM, kSession, transcript(c_library())));
}

// The tests' own account of each generator agrees with the transcripts.
TEST(Transcript, EachGeneratorDrawsTheChoicesWrittenOut) {
  const struct {
    CLibrary library;
    const char *name;
    std::vector<int> first;
  } cases[] = {
      {CLibrary::glibc, "glibc", {1, 1, 0, 1, 2, 1, 1, 0, 0, 1, 2, 1}},
      {CLibrary::windows, "Windows", {2, 2, 1, 1, 2, 1, 0, 0, 1, 2, 2, 2}},
      {CLibrary::musl, "musl", {0, 2, 2, 2, 0, 0, 0, 0, 0, 2, 0, 2}},
  };
  for (const auto &c : cases) {
    Draws draws(c.library);
    std::vector<int> drawn;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      drawn.push_back(draws.next());
    }
    EXPECT_EQ(drawn, c.first) << c.name;
  }
}

}  // namespace
