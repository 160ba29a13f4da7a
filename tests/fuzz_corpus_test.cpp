// Replays every input of the kept fuzzing corpus, which make fuzz found to
// reach new paths through the game, against the model: the dialogue byte
// for byte, nothing on standard error and exit status 0. Inputs that once
// crashed or hung the game stay in it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/model.h"
#include "support/run.h"

namespace {

using namespace rps_test;

std::string contents(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string corpus_folder() {
  const char *folder = std::getenv("RPS_CORPUS");
  return folder != nullptr && *folder != '\0' ? folder : RPS_FUZZ_CORPUS;
}

// The corpus's files, in name order.
std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(corpus_folder())) {
    if (entry.is_regular_file()) {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Plays one input; on any difference from the model, reports it and says
// false.
bool plays_as_modelled(const std::filesystem::path &path) {
  const std::string input = contents(path);
  const ::testing::AssertionResult played = plays(input, expected_dialogue(input));
  EXPECT_TRUE(played) << path.string();
  return played;
}

TEST(FuzzCorpus, EveryInputPlaysTheModelsDialogue) {
  const std::vector<std::filesystem::path> inputs = corpus();
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << corpus_folder();
  int failing = 0;
  for (const auto &path : inputs) {
    if (!plays_as_modelled(path) && ++failing == 20) {
      ADD_FAILURE() << "stopped after 20 failing inputs";
      break;
    }
  }
}

}  // namespace
