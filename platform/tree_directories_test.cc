// TreeDirectories: a tree listed and its files opened through directory
// handles, a few of them at a time whatever the tree's size and depth, and
// nothing listed or opened through a directory swapped on the way.
#include "platform/tree_directories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform_test_fixture.h"
#include "support/open_handles.h"

namespace {

namespace fs = std::filesystem;
using vorn_platform::DirectoryListing;
using vorn_platform::ListedFileOpen;
using vorn_platform::TreeDirectories;
using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::statusOf;

// The directory `path` below `above` (or at the top), as a walk adds it.
const TreeDirectories::Directory* add(TreeDirectories& tree, const TreeDirectories::Directory* above,
                                      const std::string& path, const std::string& name) {
  const auto identity = statusOf(path, false).identity;
  return above == nullptr ? tree.top(path, identity, false) : tree.child(*above, name, identity);
}

std::vector<std::string> namesIn(const TreeDirectories::Directory& directory, DirectoryListing expected) {
  std::vector<vorn_platform::DirectoryEntry> entries;
  EXPECT_EQ(vorn_platform::listDirectory(directory, entries), expected);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

std::string readListed(const TreeDirectories::Directory& directory, const std::string& name,
                       const std::string& path, ListedFileOpen expected) {
  std::FILE* stream = nullptr;
  EXPECT_EQ(vorn_platform::openListedFile(directory, name, statusOf(path, false).identity, &stream), expected)
      << path;
  if (stream == nullptr) return "";
  char text[64] = {0};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, stream);
  std::fclose(stream);
  return std::string(text, got);
}

TEST_F(PlatformTest, TreeDirectoriesOpenADeepTreeWithAFewHandles) {
  // 100 levels, each listed and its file read as a walk and its readers do:
  // the handles open stay a few however deep it goes.
  std::string path = dir_.path("top");
  TreeDirectories tree;
  const TreeDirectories::Directory* directory = nullptr;
  std::vector<const TreeDirectories::Directory*> levels;
  dir_.write("top/f", "0");
  directory = add(tree, nullptr, path, "");
  levels.push_back(directory);
  for (int level = 1; level < 100; ++level) {  // paths the system takes, to make and check them
    path += "/d";
    dir_.write(path.substr(dir_.path("").size()) + "/f", std::to_string(level));
    directory = add(tree, directory, path, "d");
    levels.push_back(directory);
  }
  const std::size_t before = vorn_testing::openHandles();
  for (const auto* level : levels)
    EXPECT_EQ(namesIn(*level, DirectoryListing::kListed).size(), level == levels.back() ? 1u : 2u);
  EXPECT_LE(vorn_testing::openHandles(), before + 32) << "no handle kept per directory";
  // Read back from the bottom up: each opened again name by name as needed.
  std::string at = path;
  for (int level = 99; level >= 0; --level) {
    EXPECT_EQ(readListed(*levels[level], "f", at + "/f", ListedFileOpen::kOpened), std::to_string(level));
    at = fs::path(at).parent_path().string();
  }
  EXPECT_LE(vorn_testing::openHandles(), before + 32);
}

TEST_F(PlatformTest, TreeDirectoriesRefuseWhatWasSwappedOnTheWay) {
  dir_.write("top/mid/low/f", "listed");
  TreeDirectories tree;
  const auto* top = add(tree, nullptr, dir_.path("top"), "");
  const auto* mid = add(tree, top, dir_.path("top/mid"), "mid");
  const auto* low = add(tree, mid, dir_.path("top/mid/low"), "low");
  const auto identity = statusOf(dir_.path("top/mid/low/f"), false).identity;
  // `mid` moved away and another put in its place, or a link to it.
  fs::rename(dir_.path("top/mid"), dir_.path("moved"));
  dir_.write("top/mid/low/f", "another");
  std::FILE* stream = nullptr;
  EXPECT_EQ(vorn_platform::openListedFile(*low, "f", identity, &stream), ListedFileOpen::kReplaced);
  std::vector<vorn_platform::DirectoryEntry> entries;
  EXPECT_EQ(vorn_platform::listDirectory(*low, entries), DirectoryListing::kReplaced);
  fs::remove_all(dir_.path("top/mid"));
#if !defined(_WIN32)
  fs::create_directory_symlink(dir_.path("moved"), dir_.path("top/mid"));
  EXPECT_EQ(vorn_platform::openListedFile(*low, "f", identity, &stream), ListedFileOpen::kReplaced);
  EXPECT_EQ(vorn_platform::listDirectory(*low, entries), DirectoryListing::kReplaced);
  fs::remove(dir_.path("top/mid"));
#endif
  EXPECT_TRUE(entries.empty());
  // Back in its place, it is the directory listed again.
  fs::rename(dir_.path("moved"), dir_.path("top/mid"));
  EXPECT_EQ(readListed(*low, "f", dir_.path("top/mid/low/f"), ListedFileOpen::kOpened), "listed");
}

}  // namespace
