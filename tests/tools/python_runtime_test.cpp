/*
 * Checks that read_python_version takes a bare major.minor with at most a line end after it, and
 * hands back the given path with the two numbers.
 */
#include "tools/python_runtime.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(PythonRuntime, ReadsOnlyAPlainMajorDotMinor) {
  struct Case {
    const char* output;
    int major, minor;  // 0, 0: refused
  };
  const Case cases[] = {{"3.11\n", 3, 11}, {"3.9", 3, 9},    {"3.10\r\n", 3, 10}, {"", 0, 0},     {"3", 0, 0},
                        {"3.x", 0, 0},     {"3.11.2", 0, 0}, {" 3.11", 0, 0},     {"-3.11", 0, 0}};
  for (const auto& c : cases) {
    auto found = read_python_version("/usr/bin/python3", c.output);
    // Zero can mark refusal because no accepted row has major 0.
    if (c.major == 0) {
      EXPECT_FALSE(found) << c.output;
      continue;
    }
    ASSERT_TRUE(found) << c.output;
    EXPECT_EQ(found->major, c.major);
    EXPECT_EQ(found->minor, c.minor);
    EXPECT_EQ(found->path, "/usr/bin/python3");
  }
}

}  // namespace
}  // namespace velmo
