#include "rps.h"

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

}  // namespace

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

int who_is_the_winner(int game_result) {
  if (game_result == 1 || game_result == -1) {
    return game_result;
  }
  return 0;
}

int playing_matches(int user_game_wins, int computer_game_wins) {
  if (user_game_wins == 2) {
    return 1;
  }
  if (computer_game_wins == 2) {
    return -1;
  }
  return 0;
}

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

bool input_ended() { return std::cin.fail() && std::cin.eof(); }

int count_up(int count) { return count == INT_MAX ? count : count + 1; }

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
