#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/package_test_fixture.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::PackageTest;

TEST_F(PackageTest, CloseHandsTheWriterTheQuotedItemsAndTheRecord) {
  const std::string archive = dir_.path("out.zip");
  File package(File::Create, archive);
  EXPECT_TRUE(package.insert("/data/a file.txt"));
  EXPECT_TRUE(package.insert("rel/b"));
  EXPECT_TRUE(package.insert("/data/a file.txt"));  // kept twice, in order
  EXPECT_TRUE(package.close());

  ASSERT_EQ(calls().size(), 1u);  // no manifest, no second call
  const auto& call = calls()[0];
  EXPECT_EQ(call.itemList, "\"/data/a file.txt\" \"rel/b\" \"/data/a file.txt\"");
  EXPECT_EQ(call.archiveName, archive);
  EXPECT_EQ(call.record.recordSize, sizeof(ArchiveCommand));
  EXPECT_EQ(call.record.operation, 4);
  EXPECT_EQ(call.record.compressionLevel, 5);
  EXPECT_EQ(call.record.recurseDirectories, 1);
  EXPECT_EQ(call.record.option120, 1);
  EXPECT_EQ(call.record.option158, 1);
  EXPECT_EQ(call.record.option188, 1);
  EXPECT_EQ(call.record.encrypt, 0);
  EXPECT_EQ(call.record.password, nullptr);
  EXPECT_EQ(call.record.nameCallback, nullptr);
}

TEST_F(PackageTest, EmptyPackageHandsAnEmptyItemListAndFollowsTheWriter) {
  File package(File::Create, dir_.path("empty.zip"));
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].itemList, "");

  vorn_testing::failRecordedCall(1, 9);
  package.create(dir_.path("empty.zip"));
  EXPECT_FALSE(package.close());
}

TEST_F(PackageTest, PasswordIsSetOnlyWhenNotEmpty) {
  File package(File::Create, dir_.path("p.zip"));
  package.password("s3cret");
  EXPECT_TRUE(package.close());
  package.create(dir_.path("p.zip"));
  package.password("s3cret");
  package.password("");
  EXPECT_TRUE(package.close());

  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].record.encrypt, 1);
  EXPECT_EQ(calls()[0].password, "s3cret");
  EXPECT_EQ(calls()[1].record.encrypt, 0);
  EXPECT_EQ(calls()[1].record.password, nullptr);
}

// The level goes to the package write only; the manifest add keeps the
// default, and create() and close() restore it.
TEST_F(PackageTest, CompressionLevelIsThePackageWritesAloneUntilReset) {
  const struct {
    int level;
    bool setAgainAfterCreate;
  } cases[] = {{0, false}, {9, false}, {1, true}};
  for (const auto& c : cases) {
    vorn_testing::resetRecording();
    File package(File::Create, dir_.path("l.zip"));
    package.compressionLevel(c.level);
    if (c.setAgainAfterCreate) package.create(dir_.path("l.zip"));  // restores 5
    package.info()["k"] = "v";
    EXPECT_TRUE(package.close());
    EXPECT_TRUE(package.close());  // after a close(): 5 again
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].record.compressionLevel, c.setAgainAfterCreate ? 5 : c.level) << c.level;
    EXPECT_EQ(calls()[1].record.compressionLevel, 5) << "the manifest add";
    EXPECT_EQ(calls()[2].record.compressionLevel, 5) << "the next package";
  }
}

TEST_F(PackageTest, ManifestIsAddedSecondWithoutThePasswordAsInfoDat) {
  const std::string archive = dir_.path("m.zip");
  File package(File::Create, archive);
  package.insert("a");
  package.password("pw");
  package.info().registryKey("R");
  package.info().addCommand("C", "A");
  EXPECT_TRUE(package.close());

  ASSERT_EQ(calls().size(), 2u);
  const auto& add = calls()[1];
  EXPECT_EQ(add.archiveName, archive);
  EXPECT_EQ(add.record.operation, 4);
  EXPECT_EQ(add.record.recurseDirectories, 1);
  EXPECT_EQ(add.record.option120, 1);
  EXPECT_EQ(add.record.option158, 1);
  EXPECT_EQ(add.record.encrypt, 0);
  EXPECT_EQ(add.record.password, nullptr);
  EXPECT_NE(add.itemList.front(), '"');  // one bare path
  EXPECT_EQ(std::filesystem::path(add.itemList).parent_path(), dir_.root() / "tmp");
  EXPECT_TRUE(add.listedFileReadable);
  EXPECT_EQ(add.listedFileBytes, "action0:A\r\ncommand0:C\r\nregistry-key:R\r\n");
  EXPECT_TRUE(add.hadCallback);
  EXPECT_EQ(add.callbackResult, 0);
  EXPECT_EQ(add.calledBackName, "info.dat");
  EXPECT_TRUE(temporaryDirectoryEmpty()) << "the manifest's temporary file is removed";
}

TEST_F(PackageTest, InfoWithoutEntriesStillAddsAnEmptyManifest) {
  File package(File::Create, dir_.path("m.zip"));
  package.info();
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(calls()[1].listedFileReadable);
  EXPECT_EQ(calls()[1].listedFileBytes, "");
}

TEST_F(PackageTest, FailedWriteSkipsTheManifestAndResetsThePackage) {
  File package(File::Create, dir_.path("f.zip"));
  package.insert("a");
  package.password("pw");
  package.info()["k"] = "v";
  vorn_testing::failRecordedCall(0, 5);
  EXPECT_FALSE(package.close());
  EXPECT_EQ(calls().size(), 1u);

  // Reset: a new empty manifest, and a further close() works on nothing.
  package.info().addCommand("c", "a");
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[1].archiveName, "");
  EXPECT_EQ(calls()[1].itemList, "");
  EXPECT_EQ(calls()[1].record.encrypt, 0);
  EXPECT_EQ(calls()[2].listedFileBytes, "action0:a\r\ncommand0:c\r\n");
}

TEST_F(PackageTest, FailedManifestAddFailsCloseAndResetsThePackage) {
  File package(File::Create, dir_.path("f.zip"));
  package.insert("a");
  package.info()["k"] = "v";
  vorn_testing::failRecordedCall(1, 9);
  EXPECT_FALSE(package.close());
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_TRUE(temporaryDirectoryEmpty());
  EXPECT_TRUE(package.close());
  EXPECT_EQ(calls()[2].itemList, "");
}

TEST_F(PackageTest, ManifestThatCannotBeWrittenFailsCloseWithoutAddingIt) {
  std::filesystem::remove(dir_.root() / "tmp");  // TMPDIR now names nothing
  File package(File::Create, dir_.path("f.zip"));
  package.info()["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_EQ(calls().size(), 1u);
  std::filesystem::create_directory(dir_.root() / "tmp");
}

TEST_F(PackageTest, CloseDeletesAnOldArchiveFirst) {
  const std::string archive = dir_.write("old.zip", "old bytes");
  File package(File::Create, archive);
  EXPECT_TRUE(package.close());
  EXPECT_FALSE(std::filesystem::exists(archive));
#if !defined(_WIN32)
  std::filesystem::create_symlink(archive, dir_.path("link.zip"));

  // A link in the archive's place is removed, not what it points to.
  dir_.write("old.zip", "old bytes");
  package.create(dir_.path("link.zip"));
  EXPECT_TRUE(package.close());
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.path("link.zip")));
  EXPECT_TRUE(std::filesystem::exists(archive));
#endif
}

TEST_F(PackageTest, UndeletableArchiveFailsCloseAndKeepsEverything) {
  const std::string archive = dir_.path("dir.zip");
  std::filesystem::create_directory(archive);  // empty: std::remove would delete it
  File package(File::Create, archive);
  package.insert("a");
  File::Info& manifest = package.info();
  manifest["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(std::filesystem::is_directory(archive));
  EXPECT_EQ(&package.info(), &manifest);

  std::filesystem::remove(archive);
  EXPECT_TRUE(package.close());  // the same package, still open, is written now
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].archiveName, archive);
  EXPECT_EQ(calls()[0].itemList, "\"a\"");
  EXPECT_EQ(calls()[1].listedFileBytes, "k:v\r\n");
}

TEST_F(PackageTest, CreateDiscardsPendingWorkAndTouchesNothing) {
  const std::string first = dir_.write("first.zip", "keep");
  File package(File::Create, first);
  package.insert("a");
  package.password("pw");
  package.info()["k"] = "v";
  package.create(dir_.path("second.zip"));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(vorn_testing::readFile(first), "keep");

  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].archiveName, dir_.path("second.zip"));
  EXPECT_EQ(calls()[0].itemList, "");
  EXPECT_EQ(calls()[0].record.encrypt, 0);
}

TEST_F(PackageTest, DestructorWritesOnlyAnOpenPackage) {
  {
    File package(File::Create, dir_.path("d.zip"));
    package.insert("a");
    package.info();
  }
  EXPECT_EQ(calls().size(), 2u);
  {
    File never;
    never.insert("a");
    File closed(File::Create, dir_.path("c.zip"));
    closed.close();
  }
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(PackageTest, CloseOnANeverCreatedPackageRunsWithAnEmptyPath) {
  File package;
  package.insert("x");
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].archiveName, "");
  EXPECT_EQ(calls()[0].itemList, "\"x\"");
}

// A quotation mark in a path used to end its item early, so the rest of the
// path was read as further items: "a\" \"/etc/passwd" packed /etc/passwd.
TEST_F(PackageTest, PathWithAQuotationMarkIsRefusedBeforeAnythingIsTouched) {
  const std::string archive = dir_.write("old.zip", "previous package");
  File package(File::Create, archive);
  package.insert("fine.txt");
  package.insert("a\" \"/etc/passwd");
  package.info()["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(vorn_testing::readFile(archive), "previous package");
  EXPECT_TRUE(package.close());  // reset: an empty package at an empty path
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].itemList, "");
}

TEST(FileTest, OutputPathPlaceholderAndSize) {
  EXPECT_STREQ(File::OutputPath_, "\"%p\"");
  EXPECT_EQ(sizeof(File), sizeof(void*));
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
