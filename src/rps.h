// Rock-paper-scissors against the computer: the game's functions.
// Choices are 0 rock, 1 paper, 2 scissors; results are 1 (the user won),
// -1 (the computer won) and 0 (nobody won).
#ifndef RPS_RPS_H
#define RPS_RPS_H

// The two prompts each write their lines and then read one answer, an int,
// from standard input. Where the input gives none, two things can happen:
//
// - The input has ended (Ctrl-D, the end of a file) and no answer can come.
//   The prompt returns its no-answer value, and input_ended() is true from
//   then on: the caller must stop rather than act on that value.
// - Standard output or standard input has failed (a write or read error:
//   a full disk, a closed descriptor, a reader gone with SIGPIPE ignored).
//   The prompt does not return: the program writes "rps: write error: " or
//   "rps: read error: " and the system's reason to standard error and exits
//   with status 1, having read nothing more. A failed read is seen as the
//   bad state of std::cin or the error flag of stdin, whichever stream
//   beneath it the C++ library reads through.

// Writes the banner and menu, then reads and returns the user's choice as
// typed, whatever its value. No-answer value: 0.
int getting_user_options();

// Announces the game between the two choices and returns who won it.
int playing_game(int computer_choice, int user_choice);

// Maps a game result to 1, -1 or 0; anything but 1 and -1 is nobody's win.
int who_is_the_winner(int game_result);

// Settles a match from the two game counts: 1 when the user has 2,
// otherwise -1 when the computer has 2, otherwise 0.
int playing_matches(int user_game_wins, int computer_game_wins);

// Writes the play-again prompt and returns 1 for the answer 1 (quit), 0 for
// every other answer. No-answer value: 1, since quitting is the only way on.
int quitorExit();

// True once a prompt has found no answer because standard input has ended.
bool input_ended();

// count + 1, held at the largest int instead of overflowing.
int count_up(int count);

// Moves a seekable standard input back to just after the last character
// that the game consumed, so that the next program to read a shared file
// finds the rest; the C++ library reads ahead in blocks. Does nothing on a
// pipe or a terminal, where nothing read can be given back.
void give_back_input();

#endif
