#include "c_libraries.h"

#include "platform.h"

namespace rps_test {
namespace {

// The Windows C runtime's: a linear congruential generator, first state 1.
RandState windows_unseeded() {
  RandState s;
  s.state = 1;
  return s;
}

std::uint32_t windows_rand(RandState &s) {
  s.state = (s.state * 214013U + 2531011U) & 0xFFFFFFFFU;
  return static_cast<std::uint32_t>((s.state >> 16U) & 0x7FFFU);
}

// musl's: a 64-bit linear congruential generator, first state 0.
RandState musl_unseeded() { return {}; }

std::uint32_t musl_rand(RandState &s) {
  s.state = (6364136223846793005U * s.state) + 1U;
  return static_cast<std::uint32_t>(s.state >> 33U);
}

// glibc's default generator (TYPE_3): each word is the sum of those 31 and
// 3 places back, and rand() drops its lowest bit.
std::uint32_t glibc_rand(RandState &s) {
  const std::uint32_t word = s.ring[(s.index - 31) % 34] + s.ring[(s.index - 3) % 34];
  s.ring[s.index % 34] = word;
  ++s.index;
  return word >> 1U;
}

// 31 words seeded with 1 by a multiplicative generator, then 310 values
// thrown away.
RandState glibc_unseeded() {
  RandState s;
  s.ring[0] = 1;
  for (std::size_t i = 1; i < 31; ++i) {
    s.ring[i] = static_cast<std::uint32_t>(16807 * std::uint64_t{s.ring[i - 1]} % 2147483647);
  }
  for (std::size_t i = 31; i < 34; ++i) {
    s.ring[i] = s.ring[i - 31];
  }
  s.index = 34;
  for (int i = 0; i < 310; ++i) {
    glibc_rand(s);
  }
  return s;
}

// The rows, made on first use: a test's parameters, made during its file's
// static initialisation, may need them before this file's are made.
std::vector<CLibrary> make_rows() {
  return {
      {"glibc",
       glibc_unseeded,
       glibc_rand,
       {1, 1, 0, 1, 2, 1, 1, 0, 0, 1, 2, 1},
       "Input/output error"},
      {"windows",
       windows_unseeded,
       windows_rand,
       {2, 2, 1, 1, 2, 1, 0, 0, 1, 2, 2, 2},
       "Input/output error"},
      {"musl", musl_unseeded, musl_rand, {0, 2, 2, 2, 0, 0, 0, 0, 0, 2, 0, 2}, "I/O error"},
  };
}

}  // namespace

const std::vector<CLibrary> &c_libraries() {
  static const std::vector<CLibrary> rows = make_rows();
  return rows;
}

const CLibrary *find_c_library(const std::string &name) {
  for (const CLibrary &library : c_libraries()) {
    if (library.name == name) {
      return &library;
    }
  }
  return nullptr;
}

Draws::Draws(const CLibrary &library) : library_(library), state_(library.unseeded()) {}

Draws::Draws() : Draws(c_library()) {}

int Draws::next() { return static_cast<int>(library_.rand(state_) % 3); }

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
