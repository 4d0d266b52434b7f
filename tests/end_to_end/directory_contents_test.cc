// A folder's contents at the root of a package ("DIR/."), through File and
// the real writer, read back with bsdtar and Python's zipfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "support/entry_names.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

namespace fs = std::filesystem;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;
using Names = std::set<std::string>;

// The source of an entry inside a folder, as the writer names it in a
// message (with the system's separator).
std::string inside(const std::string& folder, const std::string& name) {
  return vorn_platform::childPath(folder, name);
}

// Items are named relative to the scratch folder, as a user in it names
// them; the package goes to an absolute path.
class DirectoryContentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("dist/a.txt", "alpha\n");
    dir_.write("dist/sub/b.txt", "beta\n");
    fs::create_directories(dir_.root() / "dist/empty");
    dir_.write("other/a.txt", "another alpha\n");
    dir_.write("other/c.txt", "gamma\n");
    dir_.write("also/sub/c.txt", "gamma\n");
    fs::create_directories(dir_.root() / "vacant");
    dir_.write("with-info/info.dat", "not the manifest\n");
    dir_.write("with-info/x.txt", "x\n");
    dir_.write("info-folder/info.dat/y.txt", "y\n");
    dir_.write("loose.txt", "loose\n");
    fs::create_directories(dir_.root() / "out");
    archive_ = dir_.path("out/package.zip");
    before_ = fs::current_path();
    fs::current_path(dir_.root());
  }
  void TearDown() override { fs::current_path(before_); }

  vorn_testing::ScratchDir dir_;
  std::string archive_;
  fs::path before_;
};

const Names kDist = {"a.txt", "empty/", "sub/", "sub/b.txt"};

TEST_F(DirectoryContentsTest, AFolderNamedAsDirDotPacksWhatItHoldsAtTheRoot) {
  struct Case {
    std::vector<std::string> items;
    bool keepPaths;
    Names entries;
    std::string cwd = "";  // inside the scratch folder
  };
  std::vector<Case> cases = {
      {{"dist/."}, false, kDist},
      {{"dist/./"}, false, kDist},  // a trailing slash
      {{"dist//./."}, false, kDist},
      {{"dist/sub/../."}, false, kDist},
      {{dir_.path("dist") + "/."}, false, kDist},  // an absolute path
      {{"dist/."}, true, kDist},                   // paths kept or not
      {{"dist/./"}, true, kDist},
      {{"."}, false, kDist, "dist"},  // the current folder's contents
      {{"./"}, true, kDist, "dist"},
      {{"dist/sub/."}, false, {"b.txt"}},
      {{"dist/./sub/."}, true, {"b.txt"}},
      // With kept paths, what follows the last "/./" is still what is kept.
      {{"dist/./sub"}, true, {"sub/", "sub/b.txt"}},
      {{"dist/./sub/b.txt"}, true, {"sub/b.txt"}},
      // "DIR/.." is the folder it leads to, under that folder's name.
      {{"dist/sub/.."}, false, {"dist/", "dist/a.txt", "dist/empty/", "dist/sub/", "dist/sub/b.txt"}},
      // An empty folder holds nothing, and adds nothing.
      {{"vacant/."}, false, {}},
      {{"vacant/.", "loose.txt"}, false, {"loose.txt"}},
      // One folder named twice, by any path, is packed once; the folder
      // itself beside its contents is its own tree.
      {{"dist/.", "dist/./", "dist/sub/../."}, false, kDist},
      {{"dist/.", "dist"},
       false,
       {"a.txt", "empty/", "sub/", "sub/b.txt", "dist/", "dist/a.txt", "dist/empty/", "dist/sub/",
        "dist/sub/b.txt"}},
      // Two folders of different names merge at the root.
      {{"dist/.", "with-info/."}, false, {"a.txt", "empty/", "sub/", "sub/b.txt", "info.dat", "x.txt"}},
  };
#if !defined(_WIN32)  // links take a privilege to make there
  fs::create_directory_symlink("dist", dir_.root() / "dist-link");
  cases.push_back({{"dist-link/."}, false, kDist});  // named directly, followed
  cases.push_back({{"dist/.", "dist-link/."}, false, kDist});
#endif
  for (const Case& c : cases) {
    const std::string what = c.items.front() + (c.keepPaths ? " (kept paths)" : "");
    fs::current_path(dir_.root() / c.cwd);
    File package(File::Create, archive_);
    for (const std::string& item : c.items) package.insert(item);
    package.keepPaths(c.keepPaths);
    const bool written = package.close();
    fs::current_path(dir_.root());
    ASSERT_TRUE(written) << what << ": " << package.lastError();
    EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_), c.entries) << what;
  }

  // What bsdtar extracts is what the folder held.
  File package(File::Create, archive_);
  package.insert("dist/.");
  ASSERT_TRUE(package.close()) << package.lastError();
  const auto extracted =
      runCommand("mkdir x && " + vorn_testing::bsdtarProgram() + " -xf " + shellQuoted(archive_) + " -C x");
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(readFile(dir_.path("x/a.txt")), "alpha\n");
  EXPECT_EQ(readFile(dir_.path("x/sub/b.txt")), "beta\n");
  EXPECT_TRUE(fs::is_directory(dir_.root() / "x/empty"));
}

// Beside a manifest: an empty folder's contents leave the manifest alone;
// a folder holding anything named info.dat is refused before anything is
// touched, as the manifest could not be added beside it once the old
// package was gone. Without a manifest its info.dat is a file like any.
TEST_F(DirectoryContentsTest, AFolderHoldingInfoDatIsRefusedBesideAManifest) {
  const struct {
    std::string item;
    bool manifest;
    std::string refused;  // "" when the package is written
    Names entries;
  } cases[] = {
      {"vacant/.", true, "", {"info.dat"}},
      {"dist/.", true, "", {"a.txt", "empty/", "sub/", "sub/b.txt", "info.dat"}},
      {"with-info/.", false, "", {"info.dat", "x.txt"}},
      {"with-info/.",
       true,
       "cannot pack 'with-info/.': 'with-info' holds 'info.dat', which would be stored as 'info.dat', the "
       "name of the package's manifest, which is added beside it",
       {}},
      {"with-info/./",
       true,
       "cannot pack 'with-info/./': 'with-info' holds 'info.dat', which would be stored as 'info.dat', the "
       "name of the package's manifest, which is added beside it",
       {}},
      // A folder of that name would be "info.dat/", which no file
      // "info.dat" may stand beside.
      {"info-folder/.",
       true,
       "cannot pack 'info-folder/.': 'info-folder' holds 'info.dat', which would be stored as 'info.dat', "
       "the name of the package's manifest, which is added beside it",
       {}},
  };
  for (const auto& c : cases) {
    dir_.write("out/package.zip", "the earlier package");
    File package(File::Create, archive_);
    package.insert(c.item);
    if (c.manifest) package.info()["title"] = "x";
    const bool written = package.close();
    if (c.refused.empty()) {
      ASSERT_TRUE(written) << c.item << ": " << package.lastError();
      EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_), c.entries) << c.item;
      if (c.manifest) {
        EXPECT_EQ(vorn_testing::readWithZipfile(archive_, "info.dat").output, "title:x\r\n") << c.item;
      }
      continue;
    }
    EXPECT_FALSE(written) << c.item;
    EXPECT_EQ(package.lastError(), archive_ + ": " + c.refused);
    EXPECT_EQ(readFile(archive_), "the earlier package") << c.item;
    EXPECT_EQ(vorn_testing::namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"}) << c.item;
  }
}

#if !defined(_WIN32)
TEST_F(DirectoryContentsTest, ALinkNamedInfoDatIsRefusedBesideAManifestToo) {
  fs::create_directories(dir_.root() / "linked");
  fs::create_symlink("nowhere", dir_.root() / "linked/info.dat");  // points nowhere
  File package(File::Create, archive_);
  package.insert("linked/.");
  package.info()["title"] = "x";
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), archive_ +
                                     ": cannot pack 'linked/.': 'linked' holds 'info.dat', which would be "
                                     "stored as 'info.dat', the name of the package's manifest, which is "
                                     "added beside it");
}
#endif

// What the writer refuses, naming the items: it fails the package as any
// of its refusals does.
TEST_F(DirectoryContentsTest, ClashesAndWhatIsNoFolderFailThePackageNamingThem) {
  const struct {
    std::vector<std::string> items;
    std::string reason;
  } cases[] = {
      {{"dist/.", "other/."},
       "'" + inside("dist", "a.txt") + "' and '" + inside("other", "a.txt") +
           "' would both be stored as 'a.txt'"},
      {{"dist/.", "also/."},
       "'" + inside("dist", "sub") + "' and '" + inside("also", "sub") + "' would both be stored as 'sub/'"},
      {{"loose.txt/."}, "'loose.txt/.' names what a directory holds, and 'loose.txt' is not a directory"},
      {{"missing/."}, "cannot read 'missing/.': No such file or directory"},
  };
  for (const auto& c : cases) {
    File package(File::Create, archive_);
    for (const std::string& item : c.items) package.insert(item);
    EXPECT_FALSE(package.close()) << c.items.back();
    EXPECT_EQ(package.lastError(), archive_ + ": " + c.reason);
    EXPECT_FALSE(fs::exists(archive_)) << c.items.back();
    EXPECT_TRUE(fs::is_empty(dir_.root() / "out")) << c.items.back();
  }
}

// The package, the earlier one and the working file beside them are never
// packed from the folder they are in.
TEST_F(DirectoryContentsTest, APackageInsideTheFolderIsLeftOutOfItsContents) {
  dir_.write("dist/package.zip", "the earlier package");
  File package(File::Create, "dist/package.zip");
  package.insert("dist/.");
  package.info()["title"] = "x";
  ASSERT_TRUE(package.close()) << package.lastError();
  EXPECT_EQ(vorn_testing::entryNamesReadBack(dir_.path("dist/package.zip")),
            (Names{"a.txt", "empty/", "sub/", "sub/b.txt", "info.dat"}));
  EXPECT_EQ(vorn_testing::namesIn(dir_.root() / "dist"),
            (std::vector<std::string>{"a.txt", "empty", "package.zip", "sub"}));
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
