/*
 * Compares two texts for GoogleTest assertions and, when they differ, lays them out as a
 * two-column table in the failure message. Equality is decided on the raw strings; splitting and
 * escaping serve only the table. Expected game output is first put into the platform's newline
 * form, then compared the same way.
 */
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform.h"

namespace rps_test {

namespace {

// A newline ends a line and starts no empty one after it: "a\n" gives one line, "a\n\n" gives "a"
// and an empty line, and empty text gives none.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      // Without this mark "a" and "a\n" would split alike, and the table would mark no line as
      // differing.
      lines.push_back(text.substr(start) + "(no newline)");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string escaped(const std::string &text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, byte 0xe9 would otherwise be negative and format as ffffffe9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

::testing::AssertionResult same_text(const char *expected_expr, const char *actual_expr,
                                     const std::string &expected, const std::string &actual) {
  if (expected == actual) {
    return ::testing::AssertionSuccess();
  }
  const auto left = split_lines(expected);
  const auto right = split_lines(actual);
  std::size_t width = 8;
  for (const auto &line : left) {
    width = std::max(width, escaped(line).size());
  }
  // Longer left lines are not cut; they push the separator right.
  width = std::min<std::size_t>(width, 60);

  std::ostringstream table;
  table << expected_expr << " (left) differs from " << actual_expr << " (right):\n";
  const std::size_t rows = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string l = i < left.size() ? escaped(left[i]) : "~";
    const std::string r = i < right.size() ? escaped(right[i]) : "~";
    // Both lines must exist, so a real line "~" cannot match a missing one.
    const bool same = i < left.size() && i < right.size() && left[i] == right[i];
    table << (same ? "  " : "* ");
    table.width(4);
    table << i + 1 << "  " << l;
    if (l.size() < width) {
      table << std::string(width - l.size(), ' ');
    }
    table << (same ? " | " : " # ") << r << '\n';
  }
  table << "(* and # mark lines that differ; ~ is no line)";
  return ::testing::AssertionFailure() << table.str();
}

::testing::AssertionResult same_output(const char *expected_expr, const char *actual_expr,
                                       const std::string &expected, const std::string &actual) {
  return same_text(expected_expr, actual_expr, as_written(expected), actual);
}

}  // namespace rps_test
