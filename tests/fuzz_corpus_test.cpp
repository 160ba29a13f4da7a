// Replays every input of the kept fuzzing corpus, which make fuzz found to
// reach new paths through the game, against the model: the dialogue byte
// for byte, nothing on standard error and exit status 0. Inputs that once
// crashed or hung the game stay in it too.
#include <gtest/gtest.h>

#include <algorithm>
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

// The corpus's files, in name order.
std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(RPS_FUZZ_CORPUS)) {
    if (entry.is_regular_file()) {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzCorpus, EveryInputPlaysTheModelsDialogue) {
  const std::vector<std::filesystem::path> inputs = corpus();
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << RPS_FUZZ_CORPUS;
  for (const auto &path : inputs) {
    SCOPED_TRACE(path.filename().string());
    const std::string input = contents(path);
    const RunResult run = run_program(RPS_PROGRAM, input);
    EXPECT_EQ(describe_end(run), "exit status 0");
    EXPECT_EQ(run.err, "");
    EXPECT_PRED_FORMAT2(same_output, expected_dialogue(input), run.out);
  }
}

}  // namespace
