// Odd and hostile input through File and the real writer: names, sizes and
// counts at the edges, and manifests of awkward bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::python3Program;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;
using vorn_testing::testWith7z;

namespace fs = std::filesystem;

class HostileInputTest : public ::testing::Test {
 protected:
  std::string archive() const { return dir_.path("package.zip"); }

  // Makes `count` small files in a new folder `name`, f0 to f<count - 1>,
  // each holding the last three bytes of its path; returns the folder.
  std::string makeManyFiles(const std::string& name, int count) {
    const fs::path many = dir_.root() / name;
    fs::create_directory(many);
    // Made by Python in one run: under Wine, which looks each new name up
    // in the whole folder ignoring case, 70,000 creations one by one take
    // hours.
    static const char kMake[] =
        "import os, sys\n"
        "for i in range(int(sys.argv[2])):\n"
        "  path = os.path.join(sys.argv[1], 'f%d' % i)\n"
        "  with open(path, 'w') as f: f.write(path[-3:])\n";
    const auto made = runCommand(python3Program() + " -c " + shellQuoted(kMake) + " " +
                                 shellQuoted(many.string()) + " " + std::to_string(count));
    EXPECT_EQ(made.status, 0) << made.output;
    return many.string();
  }

  vorn_testing::ScratchDir dir_;
};

TEST_F(HostileInputTest, QuotationMarkInAFileNameFailsCleanlyAndPacksNothingElse) {
  // Both files exist: a list that split the first name would pack the second.
  const std::string trap = dir_.write("a\" \"b", "trap");
  dir_.write("a", "not this");
  dir_.write("b", "nor this");
  File package(File::Create, archive());
  package.insert(trap);
  EXPECT_FALSE(package.close());
  EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(HostileInputTest, OddNamesAndAnEmptyFileArePackedAsTheyAre) {
  const std::string names[] = {
    "-leading-dash",
    "with  two spaces",
    "empty",
    "semi;comma,",
    "amp&caret^(1)",
    "percent%p%",
#if !defined(_WIN32)  // bytes no Windows name may hold
    "tab\there",
    "not-utf8-\xff\xfe",
    "colon:semi;",
#endif
  };
  for (const std::string& name : names) dir_.write("odd/" + name, name == "empty" ? "" : name);
  File package(File::Create, archive());
  package.insert(dir_.path("odd"));
  ASSERT_TRUE(package.close());
  const auto extracted =
      runCommand("mkdir " + shellQuoted(dir_.path("x")) + " && " + vorn_testing::bsdtarProgram() + " -xf " +
                 shellQuoted(archive()) + " -C " + shellQuoted(dir_.path("x")));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  for (const std::string& name : names)
    EXPECT_EQ(readFile(dir_.path("x/odd/" + name)), name == "empty" ? "" : name) << name;
  EXPECT_EQ(testWith7z(archive()).status, 0);
}

TEST_F(HostileInputTest, ControlBytesInNamesAreStoredAsTheyAre) {
  VORN_SKIP_ON_WINDOWS("control bytes, which no Windows name may hold");
  // Stored unflagged, as their bytes (libzip refuses them flagged UTF-8);
  // a UTF-8 name without them keeps the UTF-8 flag.
  const struct {
    std::string name;     // under ctl/
    std::string printed;  // as the zipfile listing prints it
    int flags;
  } names[] = {
      {"esc\x1b[31mred", "esc\\x1b[31mred", 0},
      {"bell\x07", "bell\\x07", 0},
      {"\x01"
       "first",
       "\\x01first", 0},
      {"caf\xc3\xa9\x1b", "caf\\xc3\\xa9\\x1b", 0},
      {"dir\x02/in", "dir\\x02/in", 0},
      {"gr\xc3\xbc\xc3\x9f", "gr\\xfc\\xdf", 2048},
  };
  for (const auto& n : names) dir_.write("ctl/" + n.name, n.printed);
  File package(File::Create, archive());
  package.insert(dir_.path("ctl"));
  ASSERT_TRUE(package.close()) << dzip_last_error();

  const auto listing = vorn_testing::listWithZipfile(archive());
  ASSERT_EQ(listing.status, 0) << listing.output;
  for (const auto& n : names)
    EXPECT_NE(listing.output.find("\nctl/" + n.printed + "\t" + std::to_string(n.flags) + "\t"),
              std::string::npos)
        << n.printed << " in\n"
        << listing.output;
  EXPECT_NE(listing.output.find("\nctl/dir\\x02/\t0\t"), std::string::npos) << listing.output;
  EXPECT_EQ(testWith7z(archive()).status, 0);

  // Each reader restores the very names (unzip only when allowed with -^;
  // by default it drops control bytes from names, on purpose).
  const std::string readers[] = {
      vorn_testing::bsdtarProgram() + " -xf " + shellQuoted(archive()) + " -C ",
      vorn_testing::sevenZipProgram() + " x " + shellQuoted(archive()) + " -o",
      vorn_testing::unzipProgram() + " -q -^ " + shellQuoted(archive()) + " -d ",
  };
  int reader = 0;
  for (const std::string& extract : readers) {
    const std::string out = dir_.path("x" + std::to_string(reader++));
    const auto extracted = runCommand("mkdir " + shellQuoted(out) + " && " + extract + shellQuoted(out));
    ASSERT_EQ(extracted.status, 0) << extract << "\n" << extracted.output;
    for (const auto& n : names)
      EXPECT_EQ(readFile(out + "/ctl/" + n.name), n.printed) << extract << n.printed;
  }
}

TEST_F(HostileInputTest, PathNearPathMax) {
  // Nested directories of 200 characters each, to about 3,900 bytes in all.
  std::string relative = "deep";
  while (relative.size() < 3700) relative += "/" + std::string(200, 'd');
  fs::create_directories(dir_.root() / relative);
  dir_.write(relative + "/leaf.txt", "leaf");
  const std::string full = dir_.path(relative + "/leaf.txt");
  ASSERT_GT(full.size(), 3800u);
  File package(File::Create, archive());
  package.insert(dir_.path("deep"));
  package.insert(full);
  ASSERT_TRUE(package.close());
  const auto listing = vorn_testing::listWithZipfile(archive());
  ASSERT_EQ(listing.status, 0) << listing.output.substr(0, 500);
  EXPECT_NE(listing.output.find(relative + "/leaf.txt\t"), std::string::npos);
  EXPECT_EQ(listing.output.rfind("leaf.txt\t", 0), std::string::npos);
  EXPECT_NE(listing.output.find("\nleaf.txt\t"), std::string::npos);
}

TEST_F(HostileInputTest, SeventyThousandSmallFilesNeedAndGetZip64) {
  const std::string many = makeManyFiles("many", 70000);
  ASSERT_FALSE(HasFailure());
  File package(File::Create, archive());
  package.insert(many);
  package.info()["count"] = "70000";
  ASSERT_TRUE(package.close());
  static const char kCount[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(len(z.infolist()), z.read('many/f69999').decode(), z.read('info.dat').decode().strip())\n";
  const auto counted =
      runCommand(python3Program() + " -c " + shellQuoted(kCount) + " " + shellQuoted(archive()));
  EXPECT_EQ(counted.output, "70002 999 count:70000\n");  // the directory, its files, info.dat
  EXPECT_EQ(testWith7z(archive()).status, 0);
}

// The end record counts entries in 16 bits: 65,535 is the most it holds,
// one more needs the ZIP64 end records. A directory, its files and the
// manifest, which the library adds by a second call: with 65,536 entries
// the first call's archive holds 65,535, which that call reads back. Every
// reader must count them all. Each count a test of its own, as the files
// take a while to pack under Wine.
class EntryCountTest : public HostileInputTest, public ::testing::WithParamInterface<int> {};

TEST_P(EntryCountTest, EveryReaderCountsEveryEntry) {
  const int entries = GetParam();
  const std::string many = makeManyFiles("many", entries - 2);
  ASSERT_FALSE(HasFailure());
  File package(File::Create, archive());
  package.insert(many);
  package.info()["count"] = std::to_string(entries);
  ASSERT_TRUE(package.close()) << package.lastError();

  static const char kCount[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(len(z.infolist()), z.read(sys.argv[2]).decode(), z.read('info.dat').decode().strip())\n";
  const std::string last = "many/f" + std::to_string(entries - 3);
  const auto counted = runCommand(python3Program() + " -c " + shellQuoted(kCount) + " " +
                                  shellQuoted(archive()) + " " + shellQuoted(last));
  EXPECT_EQ(counted.output, std::to_string(entries) + " " + last.substr(last.size() - 3) +
                                " count:" + std::to_string(entries) + "\n");
  const auto listed =
      runCommand(vorn_testing::bsdtarProgram() + " -tf " + shellQuoted(archive()) + " | wc -l");
  EXPECT_EQ(std::atoi(listed.output.c_str()), entries) << listed.output;
  const auto tested = testWith7z(archive());
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_EQ(tested.output.find("Warning"), std::string::npos) << tested.output;
  const auto unzipped = runCommand(vorn_testing::unzipProgram() + " -l " + shellQuoted(archive()));
  EXPECT_EQ(unzipped.status, 0) << unzipped.output.substr(0, 500);
  EXPECT_NE(unzipped.output.find(" " + std::to_string(entries) + " files"), std::string::npos)
      << unzipped.output.substr(unzipped.output.size() > 500 ? unzipped.output.size() - 500 : 0);
}

INSTANTIATE_TEST_SUITE_P(SixteenBitLimit, EntryCountTest, ::testing::Values(65535, 65536),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 65535 ? "AtTheLimit" : "OneMore");
                         });

TEST_F(HostileInputTest, SparseFileOver4GiB) {
  const std::string sparse = dir_.path("sparse.bin");
  const long long size = (4LL << 30) + 12345;
  // "start", a hole made by extending the file, "end".
  { std::ofstream(sparse, std::ios::binary) << "start"; }
  fs::resize_file(sparse, static_cast<std::uintmax_t>(size - 3));
  { std::ofstream(sparse, std::ios::binary | std::ios::app) << "end"; }
  ASSERT_EQ(fs::file_size(sparse), static_cast<std::uintmax_t>(size));
  File package(File::Create, archive());
  package.insert(sparse);
  ASSERT_TRUE(package.close());
  EXPECT_LT(fs::file_size(archive()), 10u << 20);
  static const char kCheck[] =
      "import sys, zipfile\n"
      "i = zipfile.ZipFile(sys.argv[1]).getinfo('sparse.bin')\n"
      "print(i.file_size)\n";
  EXPECT_EQ(runCommand(python3Program() + " -c " + shellQuoted(kCheck) + " " + shellQuoted(archive())).output,
            std::to_string(size) + "\n");
  // 7z decompresses all of it and checks the CRC and the ZIP64 sizes.
  const auto tested = testWith7z(archive());
  EXPECT_EQ(tested.status, 0) << tested.output;
}

TEST_F(HostileInputTest, LargeManifestAndAwkwardBytes) {
  File package(File::Create, archive());
  File::Info& manifest = package.info();
  for (int i = 0; i < 10000; ++i) manifest.addCommand("run " + std::to_string(i), "a:" + std::to_string(i));
  const std::string big(10 << 20, 'v');
  manifest["big"] = big;
  manifest["tab\tkey\x80\xff"] = "value:with:colons\t\x1b\xfe\"%p\"";
  ASSERT_TRUE(package.close()) << package.lastError();

  const auto text = vorn_testing::readWithZipfile(archive(), "info.dat");
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(text.output.substr(0, 14), "action0:a:0\r\na");
  EXPECT_NE(text.output.find("action9999:a:9999\r\n"), std::string::npos);
  EXPECT_NE(text.output.find("command9999:run 9999\r\n"), std::string::npos);
  EXPECT_NE(text.output.find("\r\nbig:" + big + "\r\n"), std::string::npos);
  EXPECT_NE(text.output.find("\r\ntab\tkey\x80\xff:value:with:colons\t\x1b\xfe\"%p\"\r\n"),
            std::string::npos);
}

// Keys and values that would change the manifest's lines are refused before
// anything is written, even among thousands of good entries and a large one.
TEST_F(HostileInputTest, LargeManifestWithOneInjectedLineIsRefusedWhole) {
  dir_.write("package.zip", "an earlier package");
  File package(File::Create, archive());
  File::Info& manifest = package.info();
  for (int i = 0; i < 10000; ++i) manifest.addCommand("run " + std::to_string(i), "go");
  manifest["big"] = std::string(10 << 20, 'v');
  manifest["title"] = "App\r\ncommand0:evil.exe";
  EXPECT_FALSE(package.close());
  EXPECT_EQ(package.lastError(), archive() +
                                     ": the manifest entry 'title' cannot be stored: its value holds a line "
                                     "break, which would start another line");
  EXPECT_EQ(readFile(archive()), "an earlier package");
  manifest["title"] = "App";
  ASSERT_TRUE(package.close()) << package.lastError();
  const auto text = vorn_testing::readWithZipfile(archive(), "info.dat");
  EXPECT_EQ(text.output.rfind("\r\ntitle:App\r\n"), text.output.size() - 13);
  EXPECT_EQ(text.output.find("evil"), std::string::npos);
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
