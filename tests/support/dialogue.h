// The console texts as a user sees them, written out independently of the
// program so that the tests can tell when the two disagree, and the inputs
// that the tests type.
#ifndef RPS_TESTS_DIALOGUE_H
#define RPS_TESTS_DIALOGUE_H

#include <initializer_list>
#include <string>
#include <vector>

namespace rps_test {

// The banner and menu that open every game.
inline const std::string kMenu =
    "WELCOME TO ROCK PAPER SCISSORS GAME\n"
    "\n"
    "{0} ROCK\n"
    "{1} PAPER\n"
    "{2} SCISSORS\n"
    "\n"
    "ENTER YOUR CHOICE\n";

// The play-again prompt that closes every pass.
inline const std::string kAgain =
    "DO U WANNA QUIT OR PLAY AGAIN\n"
    "press 1 to quit\n"
    "press 0 to play agin\n"
    "Enter Ur Choice\n";

// What each prompt writes again after a line with no number in it.
inline const std::string kMenuAgain = "ENTER YOUR CHOICE\n";
inline const std::string kPromptAgain = "Enter Ur Choice\n";

// One game of the computer's choice against the user's, as written.
struct Game {
  int computer;
  int user;
  std::string lines;
  int result;  // 1 the user won, -1 the computer won, 0 nobody
};

// The nine games of choices 0 to 2 (rock, paper, scissors).
inline const std::vector<Game> &all_games() {
  static const std::vector<Game> games = {
      {0, 0,
       "Computer chooses rock\nUser also chooses rock\n"
       "We are both  the same chooses\nIt is a draw\n",
       0},
      {0, 1,
       "Computer chooses rock\nUser chooses paper\n"
       "Paper covers the rock\nUser has won this game\n",
       1},
      {0, 2,
       "Computer chooses rock\nUser chooses scissors\n"
       "Rock blunts the scissors\nComputer has won this game\n",
       -1},
      {1, 0,
       "Computer chooses paper\nuser chooses rock\n"
       "paper covers the rock\nComputer has won this game\n",
       -1},
      {1, 1, "Computer chooses paper\nwe both are the same\nit is a draw\n", 0},
      {1, 2,
       "Computer chooses paper\nuser chooses scissors\n"
       "scissor cuts the paper\nuser has won this game\n",
       1},
      {2, 0,
       "computer chooses scissors\nuser chooses rock\n"
       "Rock blunts the scissors\nuser has won this game\n",
       1},
      {2, 1,
       "computer chooses scissors\nuser chooses paper\n"
       "scissor cuts the paper\nComputer has won this game\n",
       -1},
      {2, 2,
       "computer chooses scissors\nuser also chooses scissors\n"
       "we both are the same\nit is a draw\n",
       0},
  };
  return games;
}

// The line that announces the computer's choice: the first of each of its
// games.
std::string computer_line(int computer);

// The lines of a game; a user's choice outside 0 to 2 gets the computer's
// line alone.
std::string game(int computer, int user);

// Who wins the game: 1 the user, -1 the computer, 0 nobody.
int result_of(int computer, int user);

// The tally line after a game of `result`, the winner having won `count`
// games of the match with it.
std::string game_tally(int result, int count);

// The tally line after a match won by the side of `result` (1 or -1), that
// side having won `count` matches with it.
std::string match_tally(int result, int count);

// The user's choices that win and lose against the computer's.
inline int to_win(int computer) { return (computer + 1) % 3; }
inline int to_lose(int computer) { return (computer + 2) % 3; }

// Answers typed one to a line.
std::string answers(std::initializer_list<long long> values);

// `text`, `count` times over.
std::string times(int count, const std::string &text);

}  // namespace rps_test

#endif
