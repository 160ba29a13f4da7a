// A model of the whole dialogue, worked out from the console texts and the
// rules for reading answers, without calling any of the game's code.
#ifndef RPS_TESTS_MODEL_H
#define RPS_TESTS_MODEL_H

#include <string>

namespace rps_test {

// Everything the game must write when `input` is its whole standard input.
std::string expected_dialogue(const std::string &input);

}  // namespace rps_test

#endif
