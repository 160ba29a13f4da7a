/*
 * Looks up a game's lines and winner by scanning the table of nine games, and words the tallies
 * and typed answers. A pair not in the table gets the computer's line alone and result 0, which
 * the game tally reports as no winner.
 */
#include "dialogue.h"

namespace rps_test {

// Needs 0 to 2: the row of equal choices then exists, which ends the mutual recursion with game().
std::string computer_line(int computer) {
  const std::string &lines = game(computer, computer);
  return lines.substr(0, lines.find('\n') + 1);
}

std::string game(int computer, int user) {
  for (const Game &g : all_games()) {
    if (g.computer == computer && g.user == user) {
      return g.lines;
    }
  }
  return computer_line(computer);  // a user's choice outside 0 to 2
}

int result_of(int computer, int user) {
  for (const Game &g : all_games()) {
    if (g.computer == computer && g.user == user) {
      return g.result;
    }
  }
  return 0;
}

namespace {

// "User has won 3 games", say: the tally line of the side that won.
std::string has_won(int result, int count, const char *what) {
  // Any result but 1 counts as the computer's, so game_tally() deals with 0 itself.
  return std::string(result == 1 ? "User" : "Computer") + " has won " + std::to_string(count) +
         " " + what + "\n";
}

}  // namespace

std::string game_tally(int result, int count) {
  return result == 0 ? "no one won the game\n" : has_won(result, count, "games");
}

std::string match_tally(int result, int count) { return has_won(result, count, "matches"); }

std::string answers(std::initializer_list<long long> values) {
  std::string text;
  for (const long long v : values) {
    text += std::to_string(v) + "\n";
  }
  return text;
}

// A count of zero or less gives empty text.
std::string times(int count, const std::string &text) {
  std::string repeated;
  for (int i = 0; i < count; ++i) {
    repeated += text;
  }
  return repeated;
}

}  // namespace rps_test
