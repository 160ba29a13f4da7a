// rps: rock-paper-scissors against the computer in a terminal.
// Choices are 0 rock, 1 paper, 2 scissors; a game's result is 1 (the user
// won), -1 (the computer won) or 0 (nobody won).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace {

// The texts below are the game's own, misspellings, capitals and spacing
// included, and the transcripts of the tests pin them byte for byte.

// The computer's line of each game, by the computer's choice.
constexpr const char *computer_lines[3] = {
    "Computer chooses rock",
    "Computer chooses paper",
    "computer chooses scissors",
};

// The lines that follow the computer's, by computer's and user's choice;
// a game writes up to three, and an empty slot ends it early.
constexpr const char *game_lines[3][3][3] = {
    {
        {"User also chooses rock", "We are both  the same chooses", "It is a draw"},
        {"User chooses paper", "Paper covers the rock", "User has won this game"},
        {"User chooses scissors", "Rock blunts the scissors", "Computer has won this game"},
    },
    {
        {"user chooses rock", "paper covers the rock", "Computer has won this game"},
        {"we both are the same", "it is a draw", nullptr},
        {"user chooses scissors", "scissor cuts the paper", "user has won this game"},
    },
    {
        {"user chooses rock", "Rock blunts the scissors", "user has won this game"},
        {"user chooses paper", "scissor cuts the paper", "Computer has won this game"},
        {"user also chooses scissors", "we both are the same", "it is a draw"},
    },
};

bool is_choice(int value) { return value >= 0 && value <= 2; }

// The game cannot go on once a standard stream has failed: it says why and
// exits with status 1, as the standard tools do, rather than play on blind.
[[noreturn]] void cannot_go_on(const char *what, int error) {
  std::cerr << "rps: " << what << " error: " << std::strerror(error) << std::endl;
  std::exit(1);
}

// Stops the game if a read of standard input has failed with an error,
// which is not the end of input. Unsynchronised from the C streams, as main
// leaves them, libstdc++ reads the descriptor itself and turns a failed
// read into badbit; libc++ reads through stdin, whose error flag is set.
void check_read() {
  if (std::ferror(stdin) != 0 || std::cin.bad()) {
    cannot_go_on("read", errno);
  }
}

// Reads one integer answer into `answer`. A line holding no integer is
// dropped and `reprompt` is written again before the next try; a number
// beyond the range of int counts as INT_MAX or INT_MIN. Returns false, with
// the stream left failed at its end, once input has ended and no answer can
// come. Does not return once standard output or input has failed.
bool read_answer(const char *reprompt, int &answer) {
  for (;;) {
    // Every line is flushed as it is written, and once a flush has failed
    // the stream writes nothing more: errno is still the failed write's.
    if (std::cout.bad() || std::ferror(stdout) != 0) {
      cannot_go_on("write", errno);
    }
    // A failed extraction may leave its target as it was: never reuse it.
    answer = 0;
    if (std::cin >> answer) {
      return true;
    }
    check_read();
    if (answer == INT_MAX || answer == INT_MIN) {
      // Out of range: the extraction stored the limit. Clear only the
      // failure, so that an end of input reached on the way still counts.
      std::cin.clear(std::cin.rdstate() & std::ios::eofbit);
      return true;
    }
    if (std::cin.eof()) {
      return false;
    }
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!std::cin.good()) {
      check_read();
      std::cin.setstate(std::ios::failbit);  // the line never ended
      return false;
    }
    std::cout << reprompt << std::endl;
  }
}

// Writes the banner and menu, then reads and returns the user's choice as
// typed, whatever its value; 0 where the input has ended (input_ended()).
int getting_user_options() {
  std::cout << "WELCOME TO ROCK PAPER SCISSORS GAME" << std::endl;
  std::cout << std::endl;
  std::cout << "{0} ROCK" << std::endl;
  std::cout << "{1} PAPER" << std::endl;
  std::cout << "{2} SCISSORS" << std::endl;
  std::cout << std::endl;
  const char *const prompt = "ENTER YOUR CHOICE";
  std::cout << prompt << std::endl;
  int choice = 0;
  read_answer(prompt, choice);
  return choice;
}

// Announces the game between the two choices and returns who won it.
int playing_game(int computer_choice, int user_choice) {
  if (!is_choice(computer_choice)) {
    return 0;
  }
  std::cout << computer_lines[computer_choice] << std::endl;
  if (!is_choice(user_choice)) {
    return 0;
  }
  for (const char *line : game_lines[computer_choice][user_choice]) {
    if (line == nullptr) {
      break;
    }
    std::cout << line << std::endl;
  }
  // Paper beats rock, rock beats scissors, scissors beat paper: the user is
  // one step ahead of the computer to win and one step behind to lose.
  switch ((user_choice - computer_choice + 3) % 3) {
    case 1:
      return 1;
    case 2:
      return -1;
    default:
      return 0;
  }
}

// Maps a game result to 1, -1 or 0; anything but 1 and -1 is nobody's win.
int who_is_the_winner(int game_result) {
  if (game_result == 1 || game_result == -1) {
    return game_result;
  }
  return 0;
}

// Settles a match from the two game counts: 1 when the user has 2,
// otherwise -1 when the computer has 2, otherwise 0.
int playing_matches(int user_game_wins, int computer_game_wins) {
  if (user_game_wins == 2) {
    return 1;
  }
  if (computer_game_wins == 2) {
    return -1;
  }
  return 0;
}

// Writes the play-again prompt and returns 1 for the answer 1 (quit), 0 for
// every other answer, and 1 where the input has ended, since quitting is
// then the only way on.
int quitorExit() {
  std::cout << "DO U WANNA QUIT OR PLAY AGAIN" << std::endl;
  std::cout << "press 1 to quit" << std::endl;
  std::cout << "press 0 to play agin" << std::endl;
  const char *const prompt = "Enter Ur Choice";
  std::cout << prompt << std::endl;
  int answer = 0;
  if (!read_answer(prompt, answer)) {
    return 1;  // input has ended: quitting is the only way on
  }
  return answer == 1 ? 1 : 0;
}

// True once a prompt has found no answer because standard input has ended:
// the caller must then stop rather than act on the prompt's value.
bool input_ended() { return std::cin.fail() && std::cin.eof(); }

// count + 1, held at the largest int instead of overflowing.
int count_up(int count) { return count == INT_MAX ? count : count + 1; }

// Moves a seekable standard input back to just after the last character
// that the game consumed, so that the next program to read a shared file
// finds the rest; the C++ library reads ahead in blocks. Does nothing on a
// pipe or a terminal, where nothing read can be given back.
void give_back_input() {
  // Asking the buffer where it stands counts what it holds unread; seeking
  // there moves the descriptor back and drops the read-ahead. The stream
  // may be failed by now, so its buffer is asked, not the stream.
  std::streambuf *const in = std::cin.rdbuf();
  const std::streampos here = in->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here != std::streampos(-1)) {
    in->pubseekpos(here, std::ios::in);
  }
}

}  // namespace

int main() {
  // The C++ streams alone read and write the console, without the C streams
  // beneath them: each line then costs one write and no stdio bookkeeping.
  std::ios::sync_with_stdio(false);
  // Whenever the game ends by returning or exiting, a file on standard
  // input is left where its answers end, for whatever reads it next. A
  // signal (SIGPIPE from a reader that has gone) runs no exit handler.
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
