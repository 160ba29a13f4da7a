#include "generators.h"

namespace rps_test {

Draws::Draws(CLibrary library) : library_(library) {
  if (library_ == CLibrary::windows) {
    state_ = 1;
  } else if (library_ == CLibrary::glibc) {
    // glibc's default generator (TYPE_3): 31 words seeded with 1 by a
    // multiplicative generator, then 310 values thrown away.
    ring_[0] = 1;
    for (std::size_t i = 1; i < 31; ++i) {
      ring_[i] = static_cast<std::uint32_t>(16807 * std::uint64_t{ring_[i - 1]} % 2147483647);
    }
    for (std::size_t i = 31; i < 34; ++i) {
      ring_[i] = ring_[i - 31];
    }
    index_ = 34;
    for (int i = 0; i < 310; ++i) {
      next_rand();
    }
  }
}

std::uint32_t Draws::next_rand() {
  switch (library_) {
    case CLibrary::windows:
      // The Windows C runtime's linear congruential generator, first state 1.
      state_ = (state_ * 214013U + 2531011U) & 0xFFFFFFFFU;
      return static_cast<std::uint32_t>((state_ >> 16U) & 0x7FFFU);
    case CLibrary::musl:
      // musl's: a 64-bit linear congruential generator, first state 0.
      state_ = 6364136223846793005U * state_ + 1U;
      return static_cast<std::uint32_t>(state_ >> 33U);
    case CLibrary::glibc:
      break;
  }
  // Each word is the sum of those 31 and 3 places back; rand() drops its
  // lowest bit.
  const std::uint32_t word = ring_[(index_ - 31) % 34] + ring_[(index_ - 3) % 34];
  ring_[index_ % 34] = word;
  ++index_;
  return word >> 1U;
}

int Draws::next() { return static_cast<int>(next_rand() % 3); }

std::vector<int> computer_draws(int passes) {
  Draws draws;
  std::vector<int> choices;
  choices.reserve(static_cast<std::size_t>(passes));
  for (int i = 0; i < passes; ++i) {
    choices.push_back(draws.next());
  }
  return choices;
}

}  // namespace rps_test
