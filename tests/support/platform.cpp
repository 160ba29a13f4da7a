#include "platform.h"

#include <cstdlib>

namespace rps_test {

bool posix_target() { return RPS_TARGET_WINDOWS == 0; }

bool number_read_in_bounded_memory() { return RPS_TARGET_LIBCXX == 0; }

Draws::Draws() {
  if (posix_target()) {
    std::srand(1);  // the C library's own generator, as it starts unseeded
  }
}

int Draws::next() {
  if (posix_target()) {
    return std::rand() % 3;
  }
  // The Windows C runtime's linear congruential generator, first state 1.
  state_ = state_ * 214013U + 2531011U;
  return static_cast<int>((state_ >> 16U) & 0x7FFFU) % 3;
}

std::vector<int> computer_draws(int passes) {
  Draws draws;
  std::vector<int> choices;
  choices.reserve(static_cast<std::size_t>(passes));
  for (int i = 0; i < passes; ++i) {
    choices.push_back(draws.next());
  }
  return choices;
}

std::string as_written(const std::string &text) {
  if (posix_target()) {
    return text;
  }
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

std::string as_read(const std::string &input) {
  return posix_target() ? input : input.substr(0, input.find('\x1a'));
}

std::vector<std::string> command_for(const std::string &program) {
  constexpr const char *runner = RPS_TEST_RUNNER;
  if (*runner == '\0') {
    return {program};
  }
  return {runner, program};
}

}  // namespace rps_test
