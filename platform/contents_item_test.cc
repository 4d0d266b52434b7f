// The items that name what a directory holds.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>

#include "platform/contents_item.h"

namespace {

TEST(ContentsItemTest, ALastComponentOfADotNamesTheDirectorysContents) {
  const struct {
    const char* path;
    const char* directory;  // null: not a contents item
  } cases[] = {
      {"dist/.", "dist"},
      {"dist/./", "dist"},  // a trailing separator
      {"dist/.//", "dist"},
      {"dist//.", "dist"},
      {"dist/./.", "dist"},
      {"a/b/.", "a/b"},
      {"src/./lib/.", "src/./lib"},
      {"dist/sub/../.", "dist/sub/.."},
      {".", "."},  // the current directory's contents
      {"./", "."},
      {"./.", "."},
      {"/.", "/"},  // a root keeps its separator
      {"//.", "/"},
      {"/srv/.", "/srv"},
      {"dist", nullptr},
      {"dist/", nullptr},
      {"dist/..", nullptr},  // the folder it leads to
      {"..", nullptr},
      {"dist/.hidden", nullptr},
      {"dist/x.", nullptr},
      {"dist/./a", nullptr},  // a kept path's marker, then a name
      {"/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string directory = "unchanged";
    EXPECT_EQ(vorn_platform::namesDirectoryContents(c.path, directory), c.directory != nullptr) << c.path;
    EXPECT_EQ(directory, c.directory != nullptr ? c.directory : "unchanged") << c.path;
  }
#if defined(_WIN32)
  const struct {
    const char* path;
    const char* directory;
  } windows[] = {
      {"dist\\.", "dist"},
      {"dist\\.\\", "dist"},
      {"C:\\.", "C:\\"},
      {"C:\\dist\\.", "C:\\dist"},
      {"\\\\server\\share\\.", "\\\\server\\share"},
  };
  for (const auto& c : windows) {
    std::string directory;
    EXPECT_TRUE(vorn_platform::namesDirectoryContents(c.path, directory)) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
  }
  std::string directory;
  EXPECT_FALSE(vorn_platform::namesDirectoryContents("C:", directory));
  EXPECT_FALSE(vorn_platform::namesDirectoryContents("C:\\", directory));
  // In code page 932 the second byte of U+8868 is 0x5C, the byte of '\':
  // "\x95\x5C." is one name ending in a dot, not a directory and a ".".
  if (GetACP() == 932) {
    EXPECT_FALSE(vorn_platform::namesDirectoryContents("\x95\x5C.", directory));
    ASSERT_TRUE(vorn_platform::namesDirectoryContents("\x95\x5C\\.", directory));
    EXPECT_EQ(directory, "\x95\x5C");
  }
#endif
}

}  // namespace
