/*
 * Checks that a path's text survives construction, copying and output unchanged, and that null,
 * default and cleared paths are empty.
 */
#include "quillet/path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace nimbo_core_library {
namespace {

TEST(PathTest, KeepsItsTextUnchanged) {
  // The byte 0xff never occurs in UTF-8, so any re-encoding on the way would show.
  const std::string text = "dir with space/\"odd\" name\xff";
  const Path fromString(text);
  const Path fromCString(text.c_str());
  EXPECT_EQ(fromString.c_str(), text);
  EXPECT_EQ(fromCString.text(), text);
  std::ostringstream out;
  out << fromString;
  EXPECT_EQ(out.str(), text);
}

TEST(PathTest, NullAndDefaultAreEmptyAndClearEmpties) {
  EXPECT_TRUE(Path().empty());
  EXPECT_TRUE(Path(static_cast<const char*>(nullptr)).empty());
  EXPECT_STREQ(Path().c_str(), "");
  Path path("a/b");
  // Copied before clear(), to show that the two share no text.
  Path copy = path;
  path.clear();
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(copy.text(), "a/b");
}

}  // namespace
}  // namespace nimbo_core_library
