// Rock-paper-scissors against the computer: the game's functions.
// Choices are 0 rock, 1 paper, 2 scissors; results are 1 (the user won),
// -1 (the computer won) and 0 (nobody won).
#ifndef RPS_RPS_H
#define RPS_RPS_H

// Writes the banner and menu, then reads and returns the user's choice as
// typed, whatever its value.
int getting_user_options();

// Announces the game between the two choices and returns who won it.
int playing_game(int computer_choice, int user_choice);

// Maps a game result to 1, -1 or 0; anything but 1 and -1 is nobody's win.
int who_is_the_winner(int game_result);

// Settles a match from the two game counts: 1 when the user has 2,
// otherwise -1 when the computer has 2, otherwise 0.
int playing_matches(int user_game_wins, int computer_game_wins);

// Writes the play-again prompt and returns 1 for the answer 1 (quit), or
// when no answer can come any more; 0 for every other answer.
int quitorExit();

// True once standard input has ended, so that no answer can come.
bool input_ended();

// count + 1, held at the largest int instead of overflowing.
int count_up(int count);

#endif
