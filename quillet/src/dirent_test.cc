/*
 * Runs one existence check over a table of entries: a file, an empty directory, a dangling link,
 * and paths that lead nowhere.
 */
#include "quillet/dirent.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace nimbo_core_library {
namespace {

TEST(DirentTest, ExistsForEveryKindOfEntryButNotForNothing) {
  vorn_testing::ScratchDir dir;
  dir.write("file", "x");
  std::filesystem::create_directory(dir.root() / "empty-dir");
#if !defined(_WIN32)
  // The link's target is never created, so the entry is found only if the check looks at the link
  // itself.
  std::filesystem::create_symlink(dir.root() / "missing", dir.root() / "dangling");
#endif
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
    {dir.path("file"), true},
    {dir.path("empty-dir"), true},
#if !defined(_WIN32)
    {dir.path("dangling"), true},
#endif
    {dir.path("missing"), false},
    {dir.path("file/below-a-file"), false},
    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Dirent::exists(Path(c.path)), c.exists) << c.path;
}

}  // namespace
}  // namespace nimbo_core_library
