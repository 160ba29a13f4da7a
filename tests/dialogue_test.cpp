// End to end: the real program, a scripted standard input, and the console
// text expected byte for byte.
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/c_libraries.h"
#include "support/run.h"

namespace {

using namespace rps_test;

// Runs the game on `input` and checks the whole console text, an empty
// standard error and exit status 0.
void expect_dialogue(const std::string &input, const std::string &expected) {
  // This expectation is non-fatal, so a mismatch is recorded and the calling test goes on, which
  // lets the table of odd inputs report every failing case in one run.
  EXPECT_TRUE(plays(input, expected));
}

// The same, for a dialogue given pass by pass.
void expect_dialogue(const std::string &input, std::initializer_list<std::string> passes) {
  std::string expected;
  // Nothing is put between the passes, so each string must bring its own final newline.
  for (const std::string &p : passes) {
    expected += p;
  }
  expect_dialogue(input, expected);
}

// One pass as the console shows it: the menu, the game, its tally lines and
// the play-again prompt.
std::string pass(int computer, int user, const std::string &tallies) {
  // The order follows one turn of the game's main loop. `tallies` holds whole lines with their
  // newlines: the game tally first, then the match tally if that pass settled a match.
  return kMenu + game(computer, user) + tallies + kAgain;
}

// The tally line after the first game of a run.
std::string first_tally(int computer, int user) { return game_tally(result_of(computer, user), 1); }

TEST(Dialogue, OnePassEndsOnOne) {
  // The draws can be known beforehand because the game never seeds rand. Answering with the
  // computer's own choice gives a draw, which leaves both counts at zero.
  const int c = computer_draws(1)[0];
  expect_dialogue(answers({c, 1}), {pass(c, c, "no one won the game\n")});
}

TEST(Dialogue, EveryAnswerButOnePlaysOnWithTheMenuBeforeEachGame) {
  const std::vector<int> c = computer_draws(5);
  // Answers alternate between the menu and the play-again prompt, so 0, 2, -1 and 100 are all
  // play-again answers; only the closing 1 quits.
  expect_dialogue(answers({c[0], 0, c[1], 2, c[2], -1, c[3], 100, c[4], 1}),
                  {
                      pass(c[0], c[0], "no one won the game\n"),
                      pass(c[1], c[1], "no one won the game\n"),
                      pass(c[2], c[2], "no one won the game\n"),
                      pass(c[3], c[3], "no one won the game\n"),
                      pass(c[4], c[4], "no one won the game\n"),
                  });
}

TEST(Dialogue, MenuAnswersOutsideTheMenuMakeAGameNobodyWins) {
  const std::vector<int> c = computer_draws(2);
  // 3 and -1 lie just outside the range 0 to 2 on either side. The computer's line is still
  // written, but no line about the user follows.
  expect_dialogue(answers({3, 0, -1, 1}), {
                                              pass(c[0], 3, "no one won the game\n"),
                                              pass(c[1], -1, "no one won the game\n"),
                                          });
}

TEST(Dialogue, TwoAnswersOnOneLineAnswerTwoPrompts) {
  const int c = computer_draws(1)[0];
  // Extraction stops at the space, so the 1 stays in the stream for the play-again prompt. The
  // user's 2 is fixed while the draw is not, so the tally is worked out: against 0 the computer
  // wins, against 1 the user does, against 2 nobody.
  expect_dialogue("2 1\n", {pass(c, 2, first_tally(c, 2))});
}

TEST(Dialogue, BlankLinesAndSpacesBeforeAnAnswerAreSkipped) {
  const int c = computer_draws(1)[0];
  // Extraction skips leading whitespace, newlines included, so a blank line is not a failed answer
  // and brings no repeated prompt.
  expect_dialogue("\n\n   \t" + std::to_string(c) + "\n \n\n  1\n",
                  {pass(c, c, "no one won the game\n")});
}

TEST(Dialogue, UserTakesTwoMatchesAndTheComputersWinIsDropped) {
  const std::vector<int> c = computer_draws(6);
  // Each answer is derived from its draw, which fixes the winners whatever the draws are. User to
  // computer, the games run 1-0, 1-1, 2-1 and a match, then 0-1, 1-1, 2-1 and another. Had the
  // computer's win in the first match been kept, the fourth game would report 2.
  const int u[] = {to_win(c[0]),  to_lose(c[1]), to_win(c[2]),
                   to_lose(c[3]), to_win(c[4]),  to_win(c[5])};
  expect_dialogue(answers({u[0], 0, u[1], 0, u[2], 0, u[3], 0, u[4], 0, u[5], 1}),
                  {
                      pass(c[0], u[0], "User has won 1 games\n"),
                      pass(c[1], u[1], "Computer has won 1 games\n"),
                      pass(c[2], u[2], "User has won 2 games\nUser has won 1 matches\n"),
                      pass(c[3], u[3], "Computer has won 1 games\n"),
                      pass(c[4], u[4], "User has won 1 games\n"),
                      pass(c[5], u[5], "User has won 2 games\nUser has won 2 matches\n"),
                  });
}

TEST(Dialogue, ComputerTakesTwoMatchesTheFirstFromOneAllAndTheCountsStartAgain) {
  const std::vector<int> c = computer_draws(8);
  // The second and sixth games are draws, which must change neither count. Each match runs 1-0,
  // 1-0, 1-1, 1-2, and the fifth game reports 1 for the user only because the loser's count was
  // cleared too.
  const int u[] = {to_win(c[0]), c[1], to_lose(c[2]), to_lose(c[3]),
                   to_win(c[4]), c[5], to_lose(c[6]), to_lose(c[7])};
  expect_dialogue(answers({u[0], 0, u[1], 0, u[2], 0, u[3], 0, u[4], 0, u[5], 0, u[6], 0, u[7], 1}),
                  {
                      pass(c[0], u[0], "User has won 1 games\n"),
                      pass(c[1], u[1], "no one won the game\n"),
                      pass(c[2], u[2], "Computer has won 1 games\n"),
                      pass(c[3], u[3], "Computer has won 2 games\nComputer has won 1 matches\n"),
                      pass(c[4], u[4], "User has won 1 games\n"),
                      pass(c[5], u[5], "no one won the game\n"),
                      pass(c[6], u[6], "Computer has won 1 games\n"),
                      pass(c[7], u[7], "Computer has won 2 games\nComputer has won 2 matches\n"),
                  });
}

// Input that holds no number, or a number too large, or ends early. Every
// case plays its first pass against the computer's first draw.
TEST(Dialogue, OddInputIsMetWithoutHangingOrGuessing) {
  const std::vector<int> c = computer_draws(2);
  const std::string draw = std::to_string(c[0]);
  const std::string drawn_game = game(c[0], c[0]) + "no one won the game\n";
  // A number out of range is stored as the limit of int, which is no valid choice, so just the
  // computer's line appears before the tally.
  const std::string nobody = computer_line(c[0]) + "no one won the game\n";
  const std::string second_pass = pass(c[1], c[1], "no one won the game\n");
  // Built by length, because appending a literal "\0" as a C string would add nothing.
  const std::string nul(1, '\0');
  // A rejected line is dropped up to its newline, so "- 1" gives one repeated prompt and its 1 is
  // never read as an answer. If input ends before that newline, as with "rock", the prompt is not
  // repeated. A final number without a newline still counts, since extraction then sets the end
  // flag but not the failure flag.
  const struct {
    const char *name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"too large a number is a choice outside the menu", "99999999999\n1\n",
       kMenu + nobody + kAgain},
      {"too small a number likewise", "-99999999999\n1\n", kMenu + nobody + kAgain},
      {"what follows a too large number stays for the next prompt", "99999999999 1\n",
       kMenu + nobody + kAgain},
      {"too large a number plays on at the play-again prompt",
       draw + "\n99999999999\n" + answers({c[1], 1}), kMenu + drawn_game + kAgain + second_pass},
      {"too small a number plays on likewise", draw + "\n-99999999999\n" + answers({c[1], 1}),
       kMenu + drawn_game + kAgain + second_pass},
      {"a line with no number asks again at the menu",
       "rock\nx\n?\n-\n+\n" + nul + "\n\xff\n- 1\n" + draw + "\n1\n",
       kMenu + times(8, kMenuAgain) + drawn_game + kAgain},
      {"a line with no number asks again at the play-again prompt",
       draw + "\nquit\n  yes please\n1\n",
       kMenu + drawn_game + kAgain + kPromptAgain + kPromptAgain},
      {"a number ends where the digits end", draw + "x\n1\n",
       kMenu + drawn_game + kAgain + kPromptAgain},
      {"no input at all", "", kMenu},
      {"input ends at the menu", draw + "\n0\n", kMenu + drawn_game + kAgain + kMenu},
      {"input ends inside a line with no number at the menu", "rock", kMenu},
      {"input ends at the play-again prompt", draw + "\n", kMenu + drawn_game + kAgain},
      {"input ends after a line with no number at the play-again prompt", draw + "\nagain?\n",
       kMenu + drawn_game + kAgain + kPromptAgain},
      {"a last answer with no newline is a full answer", draw + "\n1", kMenu + drawn_game + kAgain},
      {"a last menu answer with no newline plays its game", draw, kMenu + drawn_game + kAgain},
  };
  for (const auto &odd : cases) {
    // Adds the case's name to any failure below, which would otherwise point at the same line for
    // every case.
    SCOPED_TRACE(odd.name);
    expect_dialogue(odd.input, odd.expected);
  }
}

}  // namespace
