// The test support's comparison of console texts: what every end-to-end
// failure message is made of.
#include <gtest/gtest.h>

#include <string>

#include "support/compare.h"

namespace {

using rps_test::same_text;

TEST(SameText, PassesEqualTextsAndShowsDifferingOnesSideBySide) {
  EXPECT_TRUE(same_text("a", "b", "one\ntwo\n", "one\ntwo\n"));

  const ::testing::AssertionResult result =
      same_text("wanted", "got", "one\ntwo\nthree\n", "one\nTwo\nthree");
  ASSERT_FALSE(result);
  EXPECT_EQ(std::string(result.message()),
            "wanted (left) differs from got (right):\n"
            "     1  one      | one\n"
            "*    2  two      # Two\n"
            "*    3  three    # three(no newline)\n"
            "(* and # mark lines that differ; ~ is no line)");

  // Invisible bytes are shown, so that texts that look alike still differ.
  const std::string invisible = same_text("a", "b", "x\n", "x\r\n").message();
  EXPECT_NE(invisible.find("x\\x0d"), std::string::npos) << invisible;
}

}  // namespace
