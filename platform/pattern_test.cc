// matchesPattern(): wildcards over the whole text on every system.
#include <gtest/gtest.h>

#include "platform/pattern.h"

namespace {

TEST(PatternTest, WildcardsMatchTheWholeTextOnEverySystem) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"*.o", "main.o", true},        {"*.o", "main.obj", false},
      {"*.o", "dir/main.o", true},  // '*' crosses '/'
      {"main.?", "main.c", true},     {"main.?", "main.cc", false},
      {"build", "build", true},       {"build", "build2", false},
      {"build", "a/build", false},                                // the whole text
      {"*", "anything at all", true}, {"a b*", "a b.txt", true},  // spaces are part of the pattern
      {"sub/*", "sub/x.txt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vorn_platform::matchesPattern(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
#if !defined(_WIN32)
  // fnmatch() only: sets and quoting.
  EXPECT_TRUE(vorn_platform::matchesPattern("[ab].txt", "b.txt"));
  EXPECT_FALSE(vorn_platform::matchesPattern("[ab].txt", "c.txt"));
  EXPECT_TRUE(vorn_platform::matchesPattern("\\*.txt", "*.txt"));
  EXPECT_FALSE(vorn_platform::matchesPattern("\\*.txt", "a.txt"));
  EXPECT_FALSE(vorn_platform::matchesPattern("*.TXT", "a.txt"));
#endif
}

}  // namespace
