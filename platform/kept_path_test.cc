// The names items keep (--keep-paths) and where a name leads through links.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/kept_path.h"
#include "platform/link_target.h"
#include "support/scratch_dir.h"

namespace {

// The marker is a "." between two separators, and the name starts after the last one.
// "././docs//a/" has it at index 1, so "docs//a/" is left and the empty components drop out.
// "docs/./../a" leaves "../a", refused for its "..", while "./docs/a" has no marker and merely
// loses its "." component.
TEST(KeptPathTest, ThePathAsGivenWithoutDotsAndEmptyComponents) {
  const struct {
    const char* path;
    const char* name;  // null: refused
  } cases[] = {
      {"docs/2023/report.pdf", "docs/2023/report.pdf"},
      {"./docs/a", "docs/a"},
      {"././docs//a/", "docs/a"},
      {"docs/./2023/a", "2023/a"},  // what follows the marker
      {"src/./lib/./x.c", "x.c"},   // the last marker
      {"a", "a"},
      {"/abs/a", nullptr},
      {"docs/../a", nullptr},
      {"..", nullptr},
      {"docs/./../a", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {"", nullptr},
  };
  // `name` starts with a known text, so a refused row also shows that a failing call leaves the
  // output alone.
  for (const auto& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(vorn_platform::keptPathName(c.path, name), c.name != nullptr) << c.path;
    EXPECT_EQ(name, c.name != nullptr ? c.name : "unchanged") << c.path;
  }
#if defined(_WIN32)
  // Backslashes separate too and come out as '/'. A drive, even without a separator after it, and
  // a share count as roots.
  std::string name;
  EXPECT_TRUE(vorn_platform::keptPathName("docs\\2023\\a", name));
  EXPECT_EQ(name, "docs/2023/a");
  EXPECT_FALSE(vorn_platform::keptPathName("C:\\docs\\a", name));
  EXPECT_FALSE(vorn_platform::keptPathName("C:docs", name));
  EXPECT_FALSE(vorn_platform::keptPathName("\\\\server\\share\\a", name));
#endif
  EXPECT_TRUE(vorn_platform::isAbsolutePath("/a"));
  EXPECT_FALSE(vorn_platform::isAbsolutePath("a/b"));
}

#if !defined(_WIN32)  // Windows gives the name itself
TEST(LinkTargetTest, ChainsAreFollowedToTheirEndAndLoopsRefused) {
  namespace fs = std::filesystem;
  vorn_testing::ScratchDir dir;
  dir.write("real/file.zip", "x");
  // A relative link text counts from the folder that holds the link, so "two" leads to "one" and
  // on to the file.
  fs::create_symlink("real/file.zip", dir.path("one"));
  fs::create_symlink("one", dir.path("two"));
  // The target is missing, yet its name must come back.
  fs::create_symlink(dir.path("real/new.zip"), dir.path("dangling"));
  fs::create_symlink("loop", dir.path("loop"));
  std::string resolved;
  ASSERT_TRUE(vorn_platform::pathThroughLinks(dir.path("two"), resolved));
  EXPECT_EQ(resolved, dir.path("real/file.zip"));
  ASSERT_TRUE(vorn_platform::pathThroughLinks(dir.path("real/file.zip"), resolved));
  EXPECT_EQ(resolved, dir.path("real/file.zip"));
  ASSERT_TRUE(vorn_platform::pathThroughLinks(dir.path("dangling"), resolved));
  EXPECT_EQ(resolved, dir.path("real/new.zip"));
  // Nothing at the path is no failure: the path comes back as given.
  ASSERT_TRUE(vorn_platform::pathThroughLinks(dir.path("nothing"), resolved));
  EXPECT_EQ(resolved, dir.path("nothing"));
  errno = 0;
  EXPECT_FALSE(vorn_platform::pathThroughLinks(dir.path("loop"), resolved));
  EXPECT_EQ(errno, ELOOP);
}
#endif

}  // namespace
