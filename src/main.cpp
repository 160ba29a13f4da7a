// rps: rock-paper-scissors against the computer in a terminal.
#include <cstdlib>
#include <iostream>

#include "rps.h"

int main() {
  // The C++ streams alone read and write the console, without the C streams
  // beneath them: each line then costs one write and no stdio bookkeeping.
  std::ios::sync_with_stdio(false);
  // However the game ends, a file on standard input is left where its
  // answers end, for whatever reads it next.
  std::atexit(give_back_input);
  bool quit = false;
  int user_game_wins = 0;
  int computer_game_wins = 0;
  int user_match_wins = 0;
  int computer_match_wins = 0;

  while (!quit) {
    // Never seeded, so every run draws the same sequence of choices.
    const int computer_choice = std::rand() % 3;
    const int user_choice = getting_user_options();
    if (input_ended()) {
      return 0;
    }
    const int game_result = playing_game(computer_choice, user_choice);

    // Game tally: exactly one line a pass.
    const int game_winner = who_is_the_winner(game_result);
    if (game_winner == 1) {
      ++user_game_wins;
      std::cout << "User has won " << user_game_wins << " games" << std::endl;
    } else if (game_winner == -1) {
      ++computer_game_wins;
      std::cout << "Computer has won " << computer_game_wins << " games" << std::endl;
    } else {
      std::cout << "no one won the game" << std::endl;
    }

    // Match check: two game wins settle a match and start the next at 0-0.
    int match_result = 0;
    if (user_game_wins == 2 || computer_game_wins == 2) {
      match_result = playing_matches(user_game_wins, computer_game_wins);
      user_game_wins = 0;
      computer_game_wins = 0;
    }

    // Match tally: a line only in a pass that settled a match.
    if (match_result == 1) {
      user_match_wins = count_up(user_match_wins);
      std::cout << "User has won " << user_match_wins << " matches" << std::endl;
    } else if (match_result == -1) {
      computer_match_wins = count_up(computer_match_wins);
      std::cout << "Computer has won " << computer_match_wins << " matches" << std::endl;
    }

    quit = quitorExit() != 0;
  }
  return 0;
}
