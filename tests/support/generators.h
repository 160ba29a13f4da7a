// The computer's choices, as each C library's rand() draws them when it was
// never seeded. Each generator is written out here rather than taken from
// this process's rand(), so that a change in the game's generator cannot
// pass unseen by changing the tests' too.
#ifndef RPS_TESTS_GENERATORS_H
#define RPS_TESTS_GENERATORS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

namespace rps_test {

// The computer's choices, in the order that a run draws them.
class Draws {
 public:
  explicit Draws(CLibrary library = c_library());
  int next();  // rand() % 3, as the game takes it

 private:
  std::uint32_t next_rand();

  CLibrary library_;
  std::uint64_t state_ = 0;               // Windows' and musl's state
  std::array<std::uint32_t, 34> ring_{};  // glibc's last 34 values
  std::size_t index_ = 0;                 // glibc's count of values so far
};

// The computer's choices of the first `passes` passes of a run.
std::vector<int> computer_draws(int passes);

}  // namespace rps_test

#endif
