#include "quillet/str.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "quillet/path.h"

namespace nimbo_core_library {
namespace {

TEST(StrTest, BuildsWithDefaultStreamFormatting) {
  const std::string quoted = str() << '"' << Path("a b/c") << '"';
  EXPECT_EQ(quoted, "\"a b/c\"");
  const std::string key = str() << "command" << 0;
  EXPECT_EQ(key, "command0");
  const std::string negative = str() << "action" << -12 << std::string("x");
  EXPECT_EQ(negative, "action-12x");
}

// A program may set a global locale with digit grouping; numbered keys must
// still read "command1000", never "command1,000".
struct Grouping : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(StrTest, IgnoresTheGlobalLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
  const std::string key = str() << "command" << 1234567;
  std::locale::global(previous);
  EXPECT_EQ(key, "command1234567");
}

}  // namespace
}  // namespace nimbo_core_library
