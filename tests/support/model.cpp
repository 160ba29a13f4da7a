#include "model.h"

#include <climits>
#include <cstdlib>

#include "c_libraries.h"
#include "dialogue.h"
#include "platform.h"

namespace rps_test {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads answers from a string as the game reads them from standard input.
class Answers {
 public:
  explicit Answers(const std::string &input) : input_(input) {}

  // Takes the next answer into `value`; every line that holds no number on
  // the way adds `reprompt` to `out`. False once the input can give none.
  bool next(const std::string &reprompt, std::string &out, int &value) {
    for (;;) {
      while (pos_ < input_.size() && is_space(input_[pos_])) {
        ++pos_;
      }
      if (take_number(value)) {
        return true;
      }
      // No number here: the rest of the line goes, if the line ends at all.
      const std::size_t newline = input_.find('\n', pos_);
      if (newline == std::string::npos) {
        return false;
      }
      pos_ = newline + 1;
      out += reprompt;
    }
  }

 private:
  // Takes an optional sign and the digits after it. A number beyond int
  // counts as the nearest limit; a sign with no digits is used up.
  bool take_number(int &value) {
    const bool negative = pos_ < input_.size() && input_[pos_] == '-';
    if (pos_ < input_.size() && (input_[pos_] == '-' || input_[pos_] == '+')) {
      ++pos_;
    }
    const std::size_t digits = pos_;
    long long magnitude = 0;
    for (; pos_ < input_.size() && is_digit(input_[pos_]); ++pos_) {
      // Past LLONG_MAX / 100 the number is far beyond int whatever follows,
      // and one more digit could overflow: the rest are only used up.
      if (magnitude <= LLONG_MAX / 100) {
        magnitude = (magnitude * 10) + (input_[pos_] - '0');
      }
    }
    if (pos_ == digits) {
      return false;
    }
    const long long signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT_MAX) {
      value = INT_MAX;
    } else if (signed_value < INT_MIN) {
      value = INT_MIN;
    } else {
      value = static_cast<int>(signed_value);
    }
    return true;
  }

  const std::string &input_;
  std::size_t pos_ = 0;
};

// The dialogue of `input`, as read, with the computer's choices from `draws`.
std::string dialogue(const std::string &input, Draws draws) {
  Answers answers(input);
  std::string out;
  int user_games = 0;
  int computer_games = 0;
  int user_matches = 0;
  int computer_matches = 0;
  for (;;) {
    const int computer = draws.next();
    out += kMenu;
    int user = 0;
    if (!answers.next(kMenuAgain, out, user)) {
      return out;
    }
    out += game(computer, user);
    const int result = result_of(computer, user);
    if (result == 1) {
      out += game_tally(result, ++user_games);
    } else if (result == -1) {
      out += game_tally(result, ++computer_games);
    } else {
      out += game_tally(result, 0);
    }
    if (user_games == 2) {
      out += match_tally(1, ++user_matches);
    } else if (computer_games == 2) {
      out += match_tally(-1, ++computer_matches);
    }
    if (user_games == 2 || computer_games == 2) {
      user_games = computer_games = 0;
    }
    out += kAgain;
    int again = 0;
    if (!answers.next(kPromptAgain, out, again) || again == 1) {
      return out;
    }
  }
}

}  // namespace

std::string expected_dialogue(const std::string &input) {
  return dialogue(as_read(input), Draws());
}

std::string expected_dialogue(const std::string &input, const CLibrary &library) {
  return dialogue(input, Draws(library));
}

}  // namespace rps_test
