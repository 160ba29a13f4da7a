// The C libraries whose rand() the game is tested with, one row each: the
// generator written out, the first choices it draws, and the library's words
// for EIO, in which they differ. The generators are written here rather than
// taken from this process's rand(), so that a change in the game's generator
// cannot pass unseen by changing the tests' too. What the game writes on each
// library in a fixed session is recorded in tests/transcripts/ (transcripts.h).
#ifndef RPS_TESTS_C_LIBRARIES_H
#define RPS_TESTS_C_LIBRARIES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rps_test {

// A generator's state, of whichever kind its C library keeps.
struct RandState {
  std::uint64_t state = 0;               // a linear congruential generator's
  std::array<std::uint32_t, 34> ring{};  // glibc's last 34 values
  std::size_t index = 0;                 // glibc's count of values so far
};

struct CLibrary {
  const char *name;
  RandState (*unseeded)();             // the state before the first rand()
  std::uint32_t (*rand)(RandState &);  // one rand()
  std::vector<int> first_choices;      // rand() % 3 of the first 12 calls
  const char *eio_text;                // strerror(EIO)
};

// Every row.
const std::vector<CLibrary> &c_libraries();

// The row named `name`, or null when there is none.
const CLibrary *find_c_library(const std::string &name);

// The computer's choices, in the order that a run draws them.
class Draws {
 public:
  explicit Draws(const CLibrary &library);
  Draws();     // the game under test's C library
  int next();  // rand() % 3, as the game takes it

 private:
  const CLibrary &library_;
  RandState state_;
};

// The computer's choices of the first `passes` passes of a run.
std::vector<int> computer_draws(int passes);

}  // namespace rps_test

#endif
