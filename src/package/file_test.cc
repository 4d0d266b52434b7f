#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "platform/working_file.h"
#include "support/held_file.h"
#include "support/package_test_fixture.h"
#include "support/record_table.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::PackageTest;
using vorn_testing::recordAsTable;

// Whether `name` is a working file beside `archive`:
// "ARCHIVE.vorn-XXXXXX.part" in the same folder.
::testing::AssertionResult isWorkingFileOf(const std::string& name, const std::string& archive) {
  const std::string start = archive + ".vorn-";
  if (name.size() == start.size() + 6 + 5 && name.rfind(start, 0) == 0 &&
      name.compare(name.size() - 5, 5, ".part") == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << name << "' is no working file of '" << archive << "'";
}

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
  EXPECT_TRUE(isWorkingFileOf(call.archiveName, archive));
  EXPECT_EQ(vorn_testing::readFile(archive), call.itemList + "\n") << "the package, moved into place";
  EXPECT_FALSE(std::filesystem::exists(call.archiveName));
  EXPECT_TRUE(recordAsTable(call, {}));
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
  EXPECT_TRUE(recordAsTable(calls()[0], {false, true}));
  EXPECT_EQ(calls()[0].password, "s3cret");
  EXPECT_TRUE(recordAsTable(calls()[1], {}));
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
    EXPECT_TRUE(recordAsTable(calls()[0], {false, false, c.setAgainAfterCreate ? 5 : c.level})) << c.level;
    EXPECT_TRUE(recordAsTable(calls()[1], {true})) << "the manifest add";
    EXPECT_TRUE(recordAsTable(calls()[2], {})) << "the next package";
  }
}

// Kept paths, like the level, are the package write's alone.
TEST_F(PackageTest, KeptPathsAreThePackageWritesAloneUntilReset) {
  File package(File::Create, dir_.path("k.zip"));
  package.keepPaths(true);
  package.info()["k"] = "v";
  EXPECT_TRUE(package.close());
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_TRUE(recordAsTable(calls()[0], {false, false, 5, true}));
  EXPECT_TRUE(recordAsTable(calls()[1], {true})) << "the manifest add";
  EXPECT_TRUE(recordAsTable(calls()[2], {})) << "the next package";
}

// A folder's contents ("DIR/.") go at the root, kept paths or not: the
// writer gets them as given, and a path kept elsewhere is still checked.
TEST_F(PackageTest, AFoldersContentsAreHandedOnAsGivenWithKeptPathsToo) {
  const struct {
    std::vector<std::string> items;
    std::string refused;  // "" when handed to the writer
  } cases[] = {
      {{"./.", "dist/./", ".", "dist/sub/../."}, ""},
      {{"dist/.", "dist/./sub/b.txt"}, ""},
      {{"dist/.", "/etc/passwd"},
       "'/etc/passwd' cannot keep its path: it is absolute or has a '..' component"},
      {{"../.", "../x"}, "'../x' cannot keep its path: it is absolute or has a '..' component"},
  };
  for (const auto& c : cases) {
    vorn_testing::resetRecording();
    File package(File::Create, dir_.path("k.zip"));
    package.keepPaths(true);
    std::string list;
    for (const std::string& item : c.items) {
      package.insert(item);
      list += (list.empty() ? "\"" : " \"") + item + "\"";
    }
    const bool written = package.close();
    if (!c.refused.empty()) {
      EXPECT_FALSE(written) << c.items.back();
      EXPECT_EQ(package.lastError(), dir_.path("k.zip") + ": " + c.refused);
      EXPECT_TRUE(calls().empty());
      continue;
    }
    EXPECT_TRUE(written) << c.items.front() << ": " << package.lastError();
    ASSERT_EQ(calls().size(), 1u) << c.items.front();
    EXPECT_EQ(calls()[0].itemList, list);
    EXPECT_TRUE(recordAsTable(calls()[0], {false, false, 5, true})) << c.items.front();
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
  EXPECT_TRUE(isWorkingFileOf(add.archiveName, archive));
  EXPECT_EQ(add.archiveName, calls()[0].archiveName);
  EXPECT_TRUE(recordAsTable(calls()[0], {false, true}));
  EXPECT_TRUE(recordAsTable(add, {true})) << "no password, and nothing but the table's fields";
  EXPECT_NE(add.itemList.front(), '"');  // one bare path
  EXPECT_EQ(std::filesystem::path(add.itemList).parent_path(), dir_.root() / "tmp");
  EXPECT_TRUE(add.listedFileReadable);
  EXPECT_EQ(add.listedFileBytes, "action0:A\r\ncommand0:C\r\nregistry-key:R\r\n");
  EXPECT_TRUE(add.hadCallback);
  EXPECT_EQ(add.callbackResult, 0);
  EXPECT_EQ(add.calledBackName, "info.dat");
  EXPECT_TRUE(temporaryDirectoryEmpty()) << "the manifest's temporary file is removed";
}

// The package is made under a working name beside its path, an empty
// file to begin with, and renamed into place only once the manifest is
// in: from the deletion of the old archive until then, nothing is at the
// path, so a kill never leaves a package there without its manifest.
TEST_F(PackageTest, PackageIsMadeUnderAWorkingNameAndMovedIntoPlaceWithItsManifest) {
  const std::string archive = dir_.write("out.zip", "previous package");
  File package(File::Create, archive);
  package.insert("a");
  package.info()["k"] = "v";
  std::vector<std::string> working;  // what each call found at its archive name
  vorn_testing::duringEachCall([&](std::size_t index) {
    EXPECT_FALSE(std::filesystem::exists(archive)) << "call " << index;
    working.push_back(vorn_testing::readFile(calls()[index].archiveName));
  });
  EXPECT_TRUE(package.close()) << package.lastError();

  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(isWorkingFileOf(calls()[0].archiveName, archive));
  EXPECT_EQ(calls()[1].archiveName, calls()[0].archiveName);
  ASSERT_EQ(working.size(), 2u);
  EXPECT_EQ(working[0], "") << "an empty working file";
  EXPECT_EQ(working[1], "\"a\"\n");
  EXPECT_EQ(vorn_testing::readFile(archive), "\"a\"\ninfo.dat\n");
  EXPECT_FALSE(std::filesystem::exists(calls()[0].archiveName));
  EXPECT_TRUE(temporaryDirectoryEmpty());
}

// A failure in either call leaves nothing at the path (the old archive was
// deleted first) and no working file, and the reason names the package,
// not the working file the writer was given: the writer is told to show
// the package's name.
TEST_F(PackageTest, FailedWriteOrManifestAddLeavesNoPackageAndNoWorkingFile) {
  for (const std::size_t failing : {0u, 1u}) {
    vorn_testing::resetRecording();
    const std::string archive = dir_.write("out/f.zip", "previous package");
    File package(File::Create, archive);
    package.insert("a");
    package.info()["k"] = "v";
    vorn_testing::duringEachCall([&](std::size_t index) {
      if (index == failing)
        vorn_testing::failRecordedCall(index, 9,
                                       "cannot write '" + calls()[index].shownName + "': disk full");
    });
    EXPECT_FALSE(package.close()) << failing;
    EXPECT_EQ(calls().size(), failing + 1);
    const std::string reason = failing == 0 ? "" : "cannot add the manifest: ";
    EXPECT_EQ(package.lastError(), archive + ": " + reason + "cannot write '" + archive + "': disk full");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.root() / "out")) << failing;
    EXPECT_TRUE(temporaryDirectoryEmpty()) << failing;
  }
}

// A display name takes the path's place in every message, a refusal's and
// the writer's (which is told it), escaped as any name; the writer still
// writes the path. create() and close() restore the path.
TEST_F(PackageTest, ADisplayNameNamesThePackageInItsMessagesUntilCreateOrClose) {
  vorn_testing::resetRecording();
  const std::string archive = dir_.path("out.zip");
  File package(File::Create, archive);
  package.insert("a");
  package.info()["k"] = "v";
  package.displayName("shown\x1b.zip");
  package.compressionLevel(12);
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), "shown\\x1b.zip: the compression level is 12, and must be 0 to 9");
  EXPECT_TRUE(calls().empty());

  package.compressionLevel(5);
  vorn_testing::duringEachCall([&](std::size_t index) {
    if (index == 1) vorn_testing::failRecordedCall(index, 9, "cannot write 'shown\\x1b.zip': disk full");
  });
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(),
            "shown\\x1b.zip: cannot add the manifest: cannot write 'shown\\x1b.zip': disk full");
  ASSERT_EQ(calls().size(), 2u);
  for (const auto& call : calls()) {
    EXPECT_EQ(call.shownName, "shown\x1b.zip");
    EXPECT_TRUE(isWorkingFileOf(call.archiveName, archive)) << call.archiveName;
  }

  vorn_testing::resetRecording();
  package.create(archive);
  package.displayName("shown.zip");
  package.create(archive);
  EXPECT_TRUE(package.close()) << package.lastError();
  package.create(archive);
  EXPECT_TRUE(package.close()) << package.lastError();
  ASSERT_EQ(calls().size(), 2u);
  for (const auto& call : calls()) EXPECT_EQ(call.shownName, archive);
}

// Something put in the package's place while it was written (here a
// folder) is left alone: close() fails, and the working file goes.
TEST_F(PackageTest, PackageThatCannotBeMovedIntoPlaceFailsAndLeavesNoWorkingFile) {
  const std::string archive = dir_.path("out/p.zip");
  std::filesystem::create_directories(dir_.root() / "out");
  File package(File::Create, archive);
  vorn_testing::duringEachCall([&](std::size_t) { dir_.write("out/p.zip/inside", "someone else's"); });
  EXPECT_FALSE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  const std::string start = archive + ": cannot move the package into place: cannot rename '" +
                            calls()[0].archiveName + "' to '" + archive + "': ";
  EXPECT_EQ(package.lastError().rfind(start, 0), 0u) << package.lastError();
  EXPECT_EQ(vorn_testing::readFile(archive + "/inside"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(calls()[0].archiveName));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.root() / "out"),
                          std::filesystem::directory_iterator()),
            1);
}

#if defined(_WIN32)
// A package whose place another program holds open (shared with no one):
// close() says that the file is in use, naming it, before anything is
// written, and the file stays.
TEST_F(PackageTest, PackageWhosePlaceAnotherProgramHoldsSaysItIsInUse) {
  const std::string archive = dir_.path("p.zip");
  dir_.write("p.zip", "old");
  File package(File::Create, archive);
  {
    vorn_testing::HeldFile held(archive);
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(package.close());
  }
  EXPECT_EQ(package.lastError(), archive + ": '" + archive + "' is in use by another program");
  EXPECT_EQ(vorn_testing::readFile(archive), "old");
  EXPECT_TRUE(calls().empty());
}
#endif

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
  vorn_testing::failRecordedCall(0, 5, "cannot read 'a': No such file or directory");
  EXPECT_FALSE(package.close());
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(package.lastError(), dir_.path("f.zip") + ": cannot read 'a': No such file or directory");
  EXPECT_TRUE(temporaryDirectoryEmpty()) << "the manifest's temporary file is removed";

  // Reset: a new empty manifest, and a further close() works on nothing.
  package.info().addCommand("c", "a");
  EXPECT_TRUE(package.close());
  EXPECT_EQ(package.lastError(), "");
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
  vorn_testing::failRecordedCall(1, 9, "cannot add 'info.dat': disk full");
  EXPECT_FALSE(package.close());
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(package.lastError(),
            dir_.path("f.zip") + ": cannot add the manifest: cannot add 'info.dat': disk full");
  EXPECT_TRUE(temporaryDirectoryEmpty());
  EXPECT_TRUE(package.close());
  EXPECT_EQ(calls()[2].itemList, "");
}

TEST_F(PackageTest, WriterFailureWithoutAReasonStillSaysWhichCodeItGave) {
  File package(File::Create, dir_.path("f.zip"));
  vorn_testing::failRecordedCall(0, 7);
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), dir_.path("f.zip") + ": the archive writer failed with code 7");
}

// The manifest's temporary file is written before the old archive is
// deleted, so a temporary directory that cannot be used costs nothing: the
// package is refused as it stands and can be closed once TMPDIR is mended.
TEST_F(PackageTest, ManifestThatCannotBeWrittenIsRefusedBeforeAnythingIsTouched) {
  const std::string archive = dir_.write("f.zip", "previous package");
  std::filesystem::remove(dir_.root() / "tmp");  // TMPDIR now names nothing
  File package(File::Create, archive);
  package.insert("a");
  package.password("pw");
  File::Info& manifest = package.info();
  manifest["k"] = "v";
  EXPECT_FALSE(package.close());
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(package.lastError().rfind(archive + ": cannot create the manifest's temporary file: ", 0), 0u)
      << package.lastError();
  EXPECT_EQ(vorn_testing::readFile(archive), "previous package");
  EXPECT_EQ(&package.info(), &manifest);

  std::filesystem::create_directory(dir_.root() / "tmp");
  EXPECT_TRUE(package.close());
  EXPECT_EQ(package.lastError(), "");
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(isWorkingFileOf(calls()[0].archiveName, archive));
  EXPECT_EQ(calls()[0].itemList, "\"a\"");
  EXPECT_EQ(calls()[0].password, "pw");
  EXPECT_EQ(calls()[1].listedFileBytes, "k:v\r\n");
  EXPECT_TRUE(temporaryDirectoryEmpty());
}

TEST_F(PackageTest, CloseDeletesAnOldArchiveFirst) {
  const std::string archive = dir_.write("old.zip", "old bytes");
  File package(File::Create, archive);
  vorn_testing::duringEachCall([&](std::size_t) { EXPECT_FALSE(std::filesystem::exists(archive)); });
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(vorn_testing::readFile(archive), "\n") << "the new, empty package";
  vorn_testing::duringEachCall(nullptr);
#if !defined(_WIN32)
  std::filesystem::create_symlink(archive, dir_.path("link.zip"));

  // A link in the archive's place is removed, not what it points to.
  dir_.write("old.zip", "old bytes");
  package.create(dir_.path("link.zip"));
  EXPECT_TRUE(package.close());
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.path("link.zip")));
  EXPECT_EQ(vorn_testing::readFile(archive), "old bytes");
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
  // unlink() reports a directory as EISDIR, and so does the platform layer
  // for DeleteFileW, which says only access denied.
  EXPECT_EQ(package.lastError(), archive + ": cannot delete the old archive: " + std::strerror(EISDIR));
  EXPECT_TRUE(temporaryDirectoryEmpty()) << "the manifest's temporary file is removed";

  std::filesystem::remove(archive);
  EXPECT_TRUE(package.close());  // the same package, still open, is written now
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(isWorkingFileOf(calls()[0].archiveName, archive));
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
  EXPECT_TRUE(isWorkingFileOf(calls()[0].archiveName, dir_.path("second.zip")));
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
  {
    File made;
    made.create(dir_.path("m.zip"));  // open, as the tag constructor leaves it
  }
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_TRUE(isWorkingFileOf(calls()[3].archiveName, dir_.path("m.zip")));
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
  EXPECT_EQ(package.lastError(),
            archive +
                ": cannot pack 'a\" \"/etc/passwd': a file name holding a quotation mark "
                "cannot be packed");
  EXPECT_FALSE(package.close());  // not reset: the same package is refused again
  EXPECT_TRUE(calls().empty());
  package.create(archive);  // a new start drops the item
  EXPECT_TRUE(package.close());
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].itemList, "");
  EXPECT_EQ(package.lastError(), "");
}

// Each row is an entry that a refused close() reports; the package must come
// out of the refusal exactly as it went in (its path, item, password and
// manifest), with nothing on disk touched, so that once the entry is mended
// the same package closes.
TEST_F(PackageTest, RefusedCloseKeepsThePackageSoItCanBeMendedAndClosedAgain) {
  const struct {
    const char* what;
    std::function<void(File&)> spoil;
    std::string reason;               // lastError() after "ARCHIVE: "
    std::function<void(File&)> mend;  // null when the entry cannot be mended
    std::string mendedManifest;
  } cases[] = {
      {"line break in a value, injecting a command",
       [](File& p) { p.info()["title"] = "x\r\ncommand0:evil.exe"; },
       "the manifest entry 'title' cannot be stored: its value holds a line break, which would start another "
       "line",
       [](File& p) { p.info()["title"] = "x"; }, "good:1\r\ntitle:x\r\n"},
      {"LF in the registry key", [](File& p) { p.info().registryKey("HKLM\n"); },
       "the manifest entry 'registry-key' cannot be stored: its value holds a line break, which would start "
       "another line",
       [](File& p) { p.info().registryKey("HKLM"); }, "good:1\r\nregistry-key:HKLM\r\n"},
      {"CR in a command", [](File& p) { p.info().addCommand("run.exe\r", "go"); },
       "the manifest entry 'command0' cannot be stored: its value holds a line break, which would start "
       "another line",
       [](File& p) { p.info()["command0"] = "run.exe"; }, "action0:go\r\ncommand0:run.exe\r\ngood:1\r\n"},
      {"NUL in an action", [](File& p) { p.info().addCommand("run.exe", std::string("go\0", 3)); },
       "the manifest entry 'action0' cannot be stored: its value holds a NUL byte, which would end the line "
       "for many readers",
       [](File& p) { p.info()["action0"] = "go"; }, "action0:go\r\ncommand0:run.exe\r\ngood:1\r\n"},
      {"colon in a key", [](File& p) { p.info()["a:b"] = "x"; },
       "the manifest entry 'a:b' cannot be stored: its key holds a colon, which would end the key early",
       nullptr, ""},
      {"empty key", [](File& p) { p.info()[""] = "x"; },
       "the manifest entry '' cannot be stored: its key is empty", nullptr, ""},
      {"line breaks in a key", [](File& p) { p.info()["a\nb\rc"] = "x"; },
       "the manifest entry 'a\\x0ab\\x0dc' cannot be stored: its key holds a line break, which would start "
       "another line",
       nullptr, ""},
      {"NUL in a key", [](File& p) { p.info()[std::string("a\0b", 3)] = "x"; },
       "the manifest entry 'a\\x00b' cannot be stored: its key holds a NUL byte, which would end the line "
       "for "
       "many readers",
       nullptr, ""},
      {"quotation mark in an item", [](File& p) { p.insert("b\"c"); },
       "cannot pack 'b\"c': a file name holding a quotation mark cannot be packed", nullptr, ""},
      {"NUL in an item, which would pack another file", [](File& p) { p.insert(std::string("b\0c", 3)); },
       "cannot pack 'b\\x00c': a file name holding a NUL byte cannot be packed", nullptr, ""},
      {"empty item", [](File& p) { p.insert(""); },
       "cannot pack an item with an empty name: it names no file", nullptr, ""},
      {"an item stored as info.dat beside a manifest", [](File& p) { p.insert("dir/./info.dat"); },
       "cannot pack 'dir/./info.dat': it would be stored as 'info.dat', the name of the package's manifest, "
       "which is added beside it",
       nullptr, ""},
      {"an absolute item whose path is kept",
       [](File& p) {
         p.keepPaths(true);
         p.insert("/etc/passwd");
       },
       "'/etc/passwd' cannot keep its path: it is absolute or has a '..' component", nullptr, ""},
      {"an item with '..' whose path is kept",
       [](File& p) {
         p.keepPaths(true);
         p.insert("a/../../b");
       },
       "'a/../../b' cannot keep its path: it is absolute or has a '..' component", nullptr, ""},
      {"level 10", [](File& p) { p.compressionLevel(10); }, "the compression level is 10, and must be 0 to 9",
       [](File& p) { p.compressionLevel(9); }, "good:1\r\n"},
      {"level -1", [](File& p) { p.compressionLevel(-1); }, "the compression level is -1, and must be 0 to 9",
       [](File& p) { p.compressionLevel(0); }, "good:1\r\n"},
      {"NUL in the password, which would cut it short", [](File& p) { p.password(std::string("p\0w", 3)); },
       "the password holds a NUL byte, where it would be cut short", [](File& p) { p.password("pw"); },
       "good:1\r\n"},
  };
  const std::string archive = dir_.path("old.zip");
  for (const auto& c : cases) {
    vorn_testing::resetRecording();
    dir_.write("old.zip", "previous package");
    File package(File::Create, archive);
    package.insert("item");
    package.password("pw");
    File::Info& manifest = package.info();
    manifest["good"] = "1";
    c.spoil(package);

    EXPECT_FALSE(package.close()) << c.what;
    EXPECT_EQ(package.lastError(), archive + ": " + c.reason) << c.what;
    EXPECT_TRUE(calls().empty()) << c.what;
    EXPECT_EQ(vorn_testing::readFile(archive), "previous package") << c.what;
    EXPECT_TRUE(temporaryDirectoryEmpty()) << c.what;
    EXPECT_EQ(&package.info(), &manifest) << c.what;
    EXPECT_FALSE(package.close()) << c.what << ": still the same package, refused again";
    EXPECT_TRUE(calls().empty()) << c.what;
    if (!c.mend) continue;

    c.mend(package);
    EXPECT_TRUE(package.close()) << c.what << ": " << package.lastError();
    EXPECT_EQ(package.lastError(), "") << c.what;
    ASSERT_EQ(calls().size(), 2u) << c.what;
    EXPECT_TRUE(isWorkingFileOf(calls()[0].archiveName, archive)) << c.what;
    EXPECT_EQ(calls()[0].itemList, "\"item\"") << c.what;
    EXPECT_EQ(calls()[0].password, "pw") << c.what;
    EXPECT_EQ(calls()[1].listedFileBytes, c.mendedManifest) << c.what;
  }
}

// A refused close() used to reset the package, freeing the manifest that
// the caller still held a reference to: the next write through it was a
// heap-use-after-free (caught by the sanitizer build).
TEST_F(PackageTest, ManifestReferenceStaysValidAfterARefusedClose) {
  File package(File::Create, dir_.path("p.zip"));
  File::Info& manifest = package.info();
  manifest["title"] = "line\nbreak";
  package.insert("a\"b");
  EXPECT_FALSE(package.close());
  manifest["title"] = "mended";  // writes into the manifest the package still owns
  manifest.addCommand("run.exe", "go");
  package.create(dir_.path("p.zip"));  // drops the quoted item, and the manifest
  File::Info& fresh = package.info();
  fresh["title"] = "again";
  EXPECT_TRUE(package.close()) << package.lastError();
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].listedFileBytes, "title:again\r\n");
}

// An exception that passes through close() (out of memory, from either
// call) leaves the package as it was, open with its path, items, password
// and manifest, so the same package can be closed again.
TEST_F(PackageTest, ExceptionThroughCloseLeavesThePackageAsItWas) {
#if defined(_WIN32)
  GTEST_SKIP() << "the stand-in writer is a DLL of its own, with its own copy of the C++ runtime, which an "
                  "exception cannot leave";
#else
  for (const std::size_t throwing : {0u, 1u}) {
    vorn_testing::resetRecording();
    const std::string archive = dir_.path("x.zip");
    File package(File::Create, archive);
    package.insert("a");
    package.password("pw");
    File::Info& manifest = package.info();
    manifest["k"] = "v";
    vorn_testing::duringEachCall([throwing](std::size_t index) {
      if (index == throwing) throw std::bad_alloc();
    });
    EXPECT_THROW(package.close(), std::bad_alloc) << throwing;
    vorn_testing::duringEachCall(nullptr);
    EXPECT_EQ(&package.info(), &manifest) << throwing;
    EXPECT_TRUE(package.close()) << throwing << ": " << package.lastError();
    ASSERT_EQ(calls().size(), throwing + 3) << throwing;
    EXPECT_EQ(calls()[throwing + 1].itemList, "\"a\"") << throwing;
    EXPECT_EQ(calls()[throwing + 1].password, "pw") << throwing;
    EXPECT_EQ(calls()[throwing + 2].listedFileBytes, "k:v\r\n") << throwing;
    EXPECT_EQ(vorn_testing::readFile(archive), "\"a\"\ninfo.dat\n") << throwing;
  }
#endif
}

// A package path that is a working file its caller holds (vorn-pack builds
// its package so) is written into as it stands, emptied first rather than
// deleted: no second working file, the same file with its hold.
TEST_F(PackageTest, WorkingFileTheCallerHoldsIsWrittenIntoAndKept) {
  std::filesystem::create_directories(dir_.root() / "out");
  vorn_platform::WorkingFile working;
  ASSERT_TRUE(working.create(dir_.path("out/p.zip"), vorn_platform::NewFilePermissions::kDefault));
  dir_.write("out/" + std::filesystem::path(working.path()).filename().string(), "stale");
  File package(File::Create, working.path());
  package.insert("a");
  package.info()["k"] = "v";
  std::vector<std::string> found;
  vorn_testing::duringEachCall(
      [&](std::size_t index) { found.push_back(vorn_testing::readFile(calls()[index].archiveName)); });
  EXPECT_TRUE(package.close()) << package.lastError();
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].archiveName, working.path());
  EXPECT_EQ(calls()[1].archiveName, working.path());
  EXPECT_TRUE(recordAsTable(calls()[0], {}));
  EXPECT_TRUE(recordAsTable(calls()[1], {true}));
  EXPECT_EQ(found, (std::vector<std::string>{"", "\"a\"\n"}));
  EXPECT_EQ(vorn_testing::readFile(working.path()), "\"a\"\ninfo.dat\n");
  EXPECT_TRUE(vorn_platform::isHeldWorkingFile(working.path()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.root() / "out"),
                          std::filesystem::directory_iterator()),
            1);
}

// A package's threads and progress hook reach both of its calls beside
// the record, which they leave as the table has it; create() and close()
// restore none.
TEST_F(PackageTest, ThreadsAndProgressGoBesideTheRecordOfBothCallsUntilReset) {
  const struct {
    unsigned threads;
    bool progress;
    bool setAgainAfterCreate;
  } cases[] = {{0, false, false}, {6, false, false}, {0, true, false}, {3, true, true}};
  for (const auto& c : cases) {
    vorn_testing::resetRecording();
    File package(File::Create, dir_.path("t.zip"));
    package.threads(c.threads);
    if (c.progress) package.progress([](const File::Progress&) { return true; });
    if (c.setAgainAfterCreate) package.create(dir_.path("t.zip"));
    package.info()["k"] = "v";
    EXPECT_TRUE(package.close()) << package.lastError();
    EXPECT_TRUE(package.close());  // after a close(): none again
    ASSERT_EQ(calls().size(), 3u);
    const bool set = !c.setAgainAfterCreate;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& call = calls()[i];
      const bool mine = set && i < 2;
      SCOPED_TRACE(testing::Message() << c.threads << (c.progress ? " with progress" : "") << ", call " << i);
      ASSERT_TRUE(call.hadSettings);
      EXPECT_EQ(call.settings.size, sizeof(dzip_call_settings));
      EXPECT_EQ(call.settings.threads, mine ? c.threads : 0u);
      EXPECT_EQ(call.settings.progress != nullptr, mine && c.progress);
      EXPECT_TRUE(recordAsTable(call, {i == 1}));
    }
  }
}

// The writer's counts of each call as a stand-in writer tells them, one
// call after the other.
struct WriterReport {
  std::uint64_t entriesDone, entriesTotal, bytesDone, bytesTotal;
  const char* entry;
};

// Tells the hook of the recorded call `index` each of `reports`, as the
// writer would; the call fails as the writer's does once the hook cancels.
void tellDuringCall(std::size_t index, const std::vector<WriterReport>& reports) {
  const dzip_call_settings& settings = vorn_testing::recordedCalls()[index].settings;
  ASSERT_NE(settings.progress, nullptr);
  for (const WriterReport& report : reports) {
    const dzip_call_progress progress{report.entriesDone, report.entriesTotal, report.bytesDone,
                                      report.bytesTotal, report.entry};
    if (settings.progress(&progress, settings.progress_context) != 0) {
      vorn_testing::failRecordedCall(index, DZIP_E_CANCELLED, "the call was cancelled by its progress hook");
      return;
    }
  }
}

// What the function of File::progress() saw, in order.
struct Seen {
  std::uint64_t bytesDone, bytesTotal;
  std::uint32_t filesDone, filesTotal;
  std::string entry;
  bool operator==(const Seen& other) const {
    return bytesDone == other.bytesDone && bytesTotal == other.bytesTotal && filesDone == other.filesDone &&
           filesTotal == other.filesTotal && entry == other.entry;
  }
};
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << seen.filesDone << "/" << seen.filesTotal << " " << seen.bytesDone << "/"
             << seen.bytesTotal << " '" << seen.entry << "'}";
}

// The items' call lists (totals 0), then writes three entries of 100 bytes,
// told once lower again as a retried write starts over; the manifest's call
// adds "info.dat" ("k:v" CR LF, 5 bytes).
const std::vector<WriterReport> kItemsCall = {{0, 0, 0, 0, nullptr},     {0, 3, 0, 100, nullptr},
                                              {1, 3, 40, 100, "tree/"},  {2, 3, 70, 100, "tree/\x1b.txt"},
                                              {1, 3, 30, 100, "tree/a"}, {3, 3, 100, 100, "tree/b"}};
const std::vector<WriterReport> kManifestCall = {
    {0, 0, 0, 0, nullptr}, {0, 1, 0, 5, "info.dat"}, {1, 1, 5, 5, "info.dat"}};

// One progress for the whole package: totals of the files and the manifest
// from the first report that has them, counts that never go back, names
// escaped as in messages, and an end report of its own.
TEST_F(PackageTest, ProgressIsOneForThePackageAndNeverGoesBack) {
  File package(File::Create, dir_.path("p.zip"));
  package.info()["k"] = "v";
  std::vector<Seen> seen;
  package.progress([&](const File::Progress& now) {
    seen.push_back({now.bytesDone, now.bytesTotal, now.filesDone, now.filesTotal, now.entry});
    return true;
  });
  vorn_testing::duringEachCall(
      [](std::size_t index) { tellDuringCall(index, index == 0 ? kItemsCall : kManifestCall); });
  EXPECT_TRUE(package.close()) << package.lastError();
  const std::vector<Seen> expected = {
      {0, 0, 0, 0, ""},
      {0, 105, 0, 4, ""},
      {40, 105, 1, 4, "tree/"},
      {70, 105, 2, 4, "tree/\\x1b.txt"},
      {70, 105, 2, 4, "tree/a"},  // the retry tells nothing new
      {100, 105, 3, 4, "tree/b"},
      {100, 105, 3, 4, "tree/b"},  // the manifest's call starts
      {100, 105, 3, 4, "info.dat"},
      {105, 105, 4, 4, "info.dat"},
      {105, 105, 4, 4, "info.dat"},  // the end
  };
  EXPECT_EQ(seen, expected);
}

// A false from the function, whichever report it answers, cancels the
// package: close() fails saying so, the function is not called again, and
// nothing is left at the path, whose old archive was deleted first, nor
// beside it.
TEST_F(PackageTest, ProgressThatReturnsFalseCancelsThePackageAndLeavesNothing) {
  const struct {
    const char* what;
    std::size_t falseAt;  // the report answered with false
    std::size_t calls;    // the writer's calls made
  } cases[] = {{"as the items call starts", 0, 1},
               {"mid-write", 3, 1},
               {"in the manifest's call", 7, 2},
               {"at the end report", 9, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vorn_testing::resetRecording();
    const std::string archive = dir_.write("out/c.zip", "previous package");
    File package(File::Create, archive);
    package.info()["k"] = "v";
    std::size_t reports = 0;
    package.progress([&](const File::Progress&) { return reports++ != c.falseAt; });
    vorn_testing::duringEachCall(
        [](std::size_t index) { tellDuringCall(index, index == 0 ? kItemsCall : kManifestCall); });
    EXPECT_FALSE(package.close());
    EXPECT_EQ(package.lastError(), archive + ": the package was cancelled by its progress function");
    EXPECT_EQ(reports, c.falseAt + 1) << "not called again";
    EXPECT_EQ(calls().size(), c.calls);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.root() / "out"));
    EXPECT_TRUE(temporaryDirectoryEmpty());
  }
}

// An exception from the function cancels the package as a false does, and
// leaves close() once the package is cleaned up and reset.
TEST_F(PackageTest, ExceptionFromProgressCancelsAndLeavesClose) {
  const std::string archive = dir_.write("out/e.zip", "previous package");
  File package(File::Create, archive);
  package.info()["k"] = "v";
  package.progress([](const File::Progress& now) -> bool {
    if (now.filesDone > 0) throw std::runtime_error("the window is gone");
    return true;
  });
  vorn_testing::duringEachCall(
      [](std::size_t index) { tellDuringCall(index, index == 0 ? kItemsCall : kManifestCall); });
  EXPECT_THROW(
      {
        try {
          package.close();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "the window is gone");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(package.lastError(), archive + ": the package was cancelled by its progress function");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.root() / "out"));
  EXPECT_TRUE(temporaryDirectoryEmpty());
  vorn_testing::duringEachCall(nullptr);
  EXPECT_TRUE(package.close()) << "closed and empty, as after any close() past the deletion";
}

TEST(FileTest, OutputPathPlaceholderAndSize) {
  EXPECT_STREQ(File::OutputPath_, "\"%p\"");
  EXPECT_EQ(sizeof(File), sizeof(void*));
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
