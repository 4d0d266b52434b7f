// Names outside ASCII through File and the real writer: in items, in trees,
// in the package's own path, in the temporary folder and in paths past 260
// characters. Each is stored as UTF-8 with the UTF-8 flag set and read back
// by Python's zipfile, 7z and bsdtar. On Windows names are text of the
// process's code page: one the code page has works like any other, and one
// it lacks fails the package that meets it in a tree, and is never stored
// under a substitute.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/native_names.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "support/temporary_directory_override.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

namespace fs = std::filesystem;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

// One line per entry as Python's zipfile reads it: whether the UTF-8 flag
// is set, then the name's UTF-8 bytes in hex.
std::string storedNames(const std::string& archive) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  print(1 if i.flag_bits & 0x800 else 0, i.filename.encode('utf-8').hex())\n";
  return runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                    shellQuoted(archive))
      .output;
}

// The line storedNames() gives for `name`: flagged UTF-8 when it holds more
// than ASCII (libzip flags no pure ASCII name).
std::string asStored(const std::string& name) {
  bool ascii = true;
  for (unsigned char c : name) ascii = ascii && c < 0x80;
  return (ascii ? "0 " : "1 ") + hex(name) + "\n";
}

class NamesOutsideAsciiTest : public ::testing::Test {
 protected:
  // The scratch path of `relative` (UTF-8, '/' separators) as the
  // library takes it. False when the code page lacks one of its characters.
  bool nativePath(const std::string& relative, std::string& native) const {
    std::string text;
    if (!vorn_testing::nativeFromUtf8(relative, text)) return false;
    native = dir_.root().string() + "/" + text;
    return true;
  }
  fs::path pathOf(const std::string& relative) const {
    return dir_.root() / vorn_testing::pathFromUtf8(relative);
  }
  void write(const std::string& relative, const std::string& content) const {
    fs::create_directories(pathOf(relative).parent_path());
    std::ofstream(pathOf(relative), std::ios::binary) << content;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(pathOf(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  vorn_testing::ScratchDir dir_;
};

TEST_F(NamesOutsideAsciiTest, ItemsTreesAndThePackagesOwnPathAreStoredAsFlaggedUtf8) {
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    SCOPED_TRACE(name.script);
    const std::string n = name.utf8, what = name.script;
    write("in-" + what + "/" + n + ".txt", "item " + what);
    write("in-" + what + "/tree/" + n + "/" + n + ".txt", "tree " + what);
    std::string tree, item, archive;
    ASSERT_TRUE(nativePath("in-" + what + "/tree", tree));

    if (!nativePath(n + "/" + n + ".zip", archive) || !nativePath("in-" + what + "/" + n + ".txt", item)) {
      // Windows, a code page without these characters: no text of it names
      // the item or the package, and a tree holding the name fails, naming
      // where, with nothing written.
      ASSERT_TRUE(nativePath("refused-" + what + ".zip", archive));
      File package(File::Create, archive);
      package.insert(tree);
      EXPECT_FALSE(package.close());
      const std::string reason = dzip_last_error();
      EXPECT_NE(reason.find("tree"), std::string::npos) << reason;
      EXPECT_NE(reason.find("cannot be converted"), std::string::npos) << reason;
      EXPECT_FALSE(fs::exists(archive));
      continue;
    }

    fs::create_directories(pathOf(n));
    File package(File::Create, archive);
    package.insert(item);
    package.insert(tree);
    ASSERT_TRUE(package.close()) << dzip_last_error();

    EXPECT_EQ(storedNames(archive), asStored(n + ".txt") + asStored("tree/") + asStored("tree/" + n + "/") +
                                        asStored("tree/" + n + "/" + n + ".txt"));
    const auto tested = vorn_testing::testWith7z(archive);
    EXPECT_EQ(tested.status, 0) << tested.output;
    const auto listed =
        runCommand("LC_ALL=C.UTF-8 " + vorn_testing::sevenZipProgram() + " l -slt " + shellQuoted(archive));
    EXPECT_NE(listed.output.find("Path = tree/" + n + "/" + n + ".txt\n"), std::string::npos)
        << listed.output;
    const auto bsdtar =
        runCommand("LC_ALL=C.UTF-8 " + vorn_testing::bsdtarProgram() + " -tf " + shellQuoted(archive));
    EXPECT_EQ(bsdtar.output, n + ".txt\ntree/\ntree/" + n + "/\ntree/" + n + "/" + n + ".txt\n");

    // Extracted by bsdtar, the names are the same files again.
    const std::string out = dir_.path("x-" + what);
    const auto extracted =
        runCommand("mkdir " + shellQuoted(out) + " && LC_ALL=C.UTF-8 " + vorn_testing::bsdtarProgram() +
                   " -xf " + shellQuoted(archive) + " -C " + shellQuoted(out));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_EQ(read("x-" + what + "/" + n + ".txt"), "item " + what);
    EXPECT_EQ(read("x-" + what + "/tree/" + n + "/" + n + ".txt"), "tree " + what);
  }
}

TEST_F(NamesOutsideAsciiTest, TemporaryFolderNamedOutsideAsciiStillGivesTheManifest) {
  // A user's profile folder, and so the temporary folder, may be named in
  // characters the code page lacks: Windows then has its 8.3 name.
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    SCOPED_TRACE(name.script);
    const std::string folder = "tmp-" + std::string(name.utf8);
    fs::create_directories(pathOf(folder));
    std::string archive;
    ASSERT_TRUE(nativePath(std::string("manifest-") + name.script + ".zip", archive));
    {
      const vorn_testing::Utf8TemporaryDirectoryOverride tmp(dir_.root().string() + "/" + folder);
      File package(File::Create, archive);
      package.info()["k"] = name.utf8;
      ASSERT_TRUE(package.close()) << dzip_last_error();
    }
    const auto manifest =
        runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive) + " info.dat");
    EXPECT_EQ(manifest.output, "k:" + std::string(name.utf8) + "\r\n");
    EXPECT_TRUE(fs::is_empty(pathOf(folder)));
  }
}

TEST_F(NamesOutsideAsciiTest, PathsPastMaxPathWithNamesOutsideAscii) {
  // The first name the code page has, in folders nested past 260 characters,
  // the package itself among them.
  std::string n, ignored;
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames)
    if (n.empty() && vorn_testing::nativeFromUtf8(name.utf8, ignored)) n = name.utf8;
  ASSERT_FALSE(n.empty());
  std::string relative = "long";
  for (int level = 0; level < 6; ++level) relative += "/" + n + "-" + std::string(50, 'd');
  write(relative + "/" + n + ".txt", "deep");
  std::string tree, leaf, archive;
  ASSERT_TRUE(nativePath("long", tree));
  ASSERT_TRUE(nativePath(relative + "/" + n + ".txt", leaf));
  ASSERT_TRUE(nativePath(relative + "/" + n + ".zip", archive));
  std::size_t characters = dir_.root().string().size() + 1;
  for (unsigned char c : relative + "/" + n + ".zip") characters += (c & 0xC0) != 0x80;
  ASSERT_GT(characters, 300u);

  File package(File::Create, archive);
  package.insert(tree);
  package.insert(leaf);
  package.info()["deep"] = "yes";
  ASSERT_TRUE(package.close()) << dzip_last_error();
  const std::string names = storedNames(archive);
  EXPECT_NE(names.find(asStored(relative + "/" + n + ".txt")), std::string::npos) << names;
  EXPECT_EQ(names.substr(names.size() - asStored(n + ".txt").size() - asStored("info.dat").size()),
            asStored(n + ".txt") + asStored("info.dat"))
      << names;
  const auto tested = vorn_testing::testWith7z(archive);
  EXPECT_EQ(tested.status, 0) << tested.output;
}

int leadByteOnly(char* name, const char*) { return std::strcpy(name, "x\x81"), 0; }

TEST_F(NamesOutsideAsciiTest, BytesThatAreNoTextOfTheCodePageAreRefused) {
  // A lead byte with nothing after it is no text of a double-byte code page:
  // neither an item nor a name the callback leaves may be stored so.
  if (vorn_testing::codePage() != 932) GTEST_SKIP() << "needs the double-byte code page 932 (Windows)";
  File package(File::Create, dir_.path("lead.zip"));
  package.insert(dir_.path("x\x81"));
  EXPECT_FALSE(package.close());
  EXPECT_NE(std::string(dzip_last_error()).find("cannot be converted"), std::string::npos)
      << dzip_last_error();
  EXPECT_FALSE(fs::exists(dir_.path("lead.zip")));

  ArchiveCommand command = vorn_testing::addItemsRecord();
  command.recurseDirectories = 0;
  const std::string archive = dir_.path("callback.zip"), item = dir_.path("plain.txt");
  write("plain.txt", "plain");
  command.archiveName = archive.c_str();
  command.itemList = item.c_str();
  command.nameCallback = leadByteOnly;
  EXPECT_EQ(dzip(&command), DZIP_E_NAME_REFUSED);
  EXPECT_NE(std::string(dzip_last_error()).find("cannot be converted to UTF-8"), std::string::npos)
      << dzip_last_error();
  EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
