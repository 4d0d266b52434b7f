// ListingPrefetch: listings made ahead on other threads are the listings
// the walk would make itself, whatever the thread count and whatever the
// walk takes, skips or leaves behind.
#include "items/listing_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_status.h"
#include "support/scratch_dir.h"

namespace dzip_writer {
namespace {

using vorn_platform::DirectoryListing;
using vorn_platform::TreeDirectories;

std::vector<std::string> namesOf(const std::vector<vorn_platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

vorn_platform::FileIdentity identityOf(const std::string& path) {
  vorn_platform::FileStatus status;
  EXPECT_TRUE(vorn_platform::statPath(path, vorn_platform::FollowLink::kNo, status)) << path;
  return status.identity;
}

TEST(ListingPrefetchTest, ListingsAheadAreTheWalksOwnAtAnyThreadCount) {
  vorn_testing::ScratchDir dir;
  const int kFolders = 40;
  for (int i = 0; i < kFolders; ++i)
    for (int j = 0; j <= i % 5; ++j) dir.write("top/d" + std::to_string(i) + "/f" + std::to_string(j), "x");
  for (const unsigned threads : {0u, 1u, 8u}) {
    TreeDirectories tree;
    const std::string top = dir.path("top");
    const TreeDirectories::Directory* root = tree.top(top, identityOf(top), false);
    std::vector<const TreeDirectories::Directory*> folders;
    for (int i = 0; i < kFolders; ++i) {
      const std::string name = "d" + std::to_string(i);
      folders.push_back(tree.child(*root, name, identityOf(top + "/" + name)));
    }
    // The last folder is swapped for another after it was added: refused
    // ahead as it is when listed in place.
    std::filesystem::rename(top + "/d39", dir.path("away"));
    std::filesystem::create_directories(top + "/d39");
    {
      ListingPrefetch prefetch(threads);
      prefetch.expect(folders);
      // Every other one taken, in order; of the rest, those before 20
      // forgotten as the walk passes them (listed or not by then), those
      // after left behind for the destructor, which must wait for what is
      // under way.
      for (int i = 0; i < kFolders; i += 2) {
        if (i > 0 && i < 20) prefetch.forget(*folders[i - 1]);
        std::vector<vorn_platform::DirectoryEntry> ahead, inPlace;
        const DirectoryListing got = prefetch.take(*folders[i], ahead);
        EXPECT_EQ(got, vorn_platform::listDirectory(*folders[i], inPlace)) << threads << " d" << i;
        EXPECT_EQ(namesOf(ahead), namesOf(inPlace)) << threads << " d" << i;
        EXPECT_EQ(ahead.size(), static_cast<std::size_t>(i % 5 + 1)) << threads << " d" << i;
      }
      std::vector<vorn_platform::DirectoryEntry> swapped;
      EXPECT_EQ(prefetch.take(*folders[39], swapped), DirectoryListing::kReplaced) << threads;
      // One never expected is listed by take() itself.
      std::vector<vorn_platform::DirectoryEntry> topEntries;
      EXPECT_EQ(prefetch.take(*root, topEntries), DirectoryListing::kListed);
      EXPECT_EQ(topEntries.size(), static_cast<std::size_t>(kFolders)) << threads;
    }
    std::filesystem::remove_all(top + "/d39");
    std::filesystem::rename(dir.path("away"), top + "/d39");
  }
}

}  // namespace
}  // namespace dzip_writer
