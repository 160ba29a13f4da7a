// A model of the whole dialogue, worked out from the console texts and the
// rules for reading answers, without calling any of the game's code.
#ifndef RPS_TESTS_MODEL_H
#define RPS_TESTS_MODEL_H

#include <string>

#include "c_libraries.h"

namespace rps_test {

// Everything the game must write when `input` is its whole standard input.
std::string expected_dialogue(const std::string &input);

// The same for the game on `library`, whose rand() draws the computer's
// choices, with `input` taken whole, as every platform but Windows reads it
// (there a Ctrl-Z ends it).
std::string expected_dialogue(const std::string &input, const CLibrary &library);

}  // namespace rps_test

#endif
