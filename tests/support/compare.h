// Comparing what the game wrote with what a test expects: console texts
// line by line side by side, and bytes escaped so that failure messages show
// the invisible ones.
#ifndef RPS_TESTS_COMPARE_H
#define RPS_TESTS_COMPARE_H

#include <gtest/gtest.h>

#include <string>

namespace rps_test {

// The bytes of `text` with newlines, backslashes and invisible bytes
// escaped, for failure messages.
std::string escaped(const std::string &text);

// Compares two console texts; on a mismatch the message shows them line by
// line side by side, with the lines that differ marked.
::testing::AssertionResult same_text(const char *expected_expr, const char *actual_expr,
                                     const std::string &expected, const std::string &actual);

// The same, for what the game under test wrote: `expected` is taken as
// this platform writes it.
::testing::AssertionResult same_output(const char *expected_expr, const char *actual_expr,
                                       const std::string &expected, const std::string &actual);

}  // namespace rps_test

#endif
