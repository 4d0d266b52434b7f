/*
 * Follows manifest entries from File::Info to the bytes that the archive writer is given.
 * manifestOf() fills and closes a package and returns what the recorded manifest add found in its
 * listed file, so expected texts are whole files. The storing rule is checked directly as a table,
 * then through close(), where a refusal has to come before the writer is called.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/package_test_fixture.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {
namespace {

using vorn_testing::PackageTest;

class ManifestTest : public PackageTest {
 protected:
  // Closes a package whose manifest `fill` fills; returns "info.dat"'s bytes.
  template <typename Fill>
  std::string manifestOf(Fill fill) {
    File package(File::Create, dir_.path("m.zip"));
    fill(package.info());
    EXPECT_TRUE(package.close());
    // The package write comes first, the manifest add second. The count covers the whole
    // recording, so a second manifestOf() in one test would need a reset before it.
    EXPECT_EQ(calls().size(), 2u);
    // A failed EXPECT does not leave the function, and back() on an empty recording would be
    // undefined.
    return calls().empty() ? "" : calls().back().listedFileBytes;
  }
};

TEST_F(ManifestTest, FreeEntriesAreSetOnlyByAssignmentAndKeepTheLastText) {
  EXPECT_EQ(manifestOf([](File::Info& info) {
              // Indexing only builds a Value holding the key; without an assignment no entry, and
              // so no line, comes of it.
              info["unused"];
              File::Info::Value value = info["k"];
              File::Info::Value copy = value;
              value = "first";
              // The copy refers to the same Info and key, so this replaces "first" instead of
              // adding an entry.
              copy = "second";
              info.registryKey("R1");
              info.registryKey("R2");
            }),
            "k:second\r\nregistry-key:R2\r\n");
}

TEST_F(ManifestTest, LinesFollowUnsignedByteOrderOfTheKeys) {
  EXPECT_EQ(manifestOf([](File::Info& info) {
              info.addCommand("c0", "a0");
              info.addCommand("c1", "a1");
              info["command10"] = "ten";
              info["command2"] = "two";
              // std::string compares bytes as unsigned, so 0x80 sorts after 'z' even where char is
              // signed. Likewise "command10" precedes "command2", since '1' is below '2'.
              info["\x80high"] = "h";
              info["zz"] = "z";
              info["z"] = "short";
            }),
            "action0:a0\r\naction1:a1\r\ncommand0:c0\r\ncommand1:c1\r\n"
            "command10:ten\r\ncommand2:two\r\nz:short\r\nzz:z\r\n\x80high:h\r\n");
}

// Every byte that cannot change the lines is written as it is: colons in
// values, the placeholder, quotation marks, tabs, backslashes, bytes above
// 0x7f and other control bytes.
TEST_F(ManifestTest, BytesOtherThanLineBreaksAndNulAreWrittenUnchanged) {
  const std::string key("k\t\x01\x7f\x80\xff=%p\"\\");
  const std::string value("C:\\setup.exe /q:1 \"%p\"\t\x1b\x80\xff:");
  EXPECT_EQ(manifestOf([&](File::Info& info) { info[key] = value; }), key + ":" + value + "\r\n");
}

// The rule close() applies, so that every entry reads back as one line with
// its key before the first colon.
TEST(ManifestRuleTest, CanStoreRefusesWhatWouldChangeTheLines) {
  const struct {
    std::string key, value;
    bool storable;
  } cases[] = {
      {"title", "x", true},
      {"k", "", true},
      {"command0", "C:\\setup.exe /q", true},
      {"k", "a:b:c:", true},
      {"k\t", "\t\x80\xff\x7f\"%p\"", true},
      {"", "x", false},
      {":", "", false},
      {"a:b", "x", false},
      {"a\rb", "x", false},
      {"a\nb", "x", false},
      {std::string("a\0b", 3), "x", false},
      {"k", "x\r\ncommand0:evil.exe", false},
      {"k", "x\r", false},
      {"k", "\nx", false},
      {"k", std::string("x\0", 2), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(File::Info::canStore(c.key, c.value), c.storable) << "'" << c.key << "' = '" << c.value << "'";
}

// Refused entries reach close() through every way of setting one.
TEST_F(ManifestTest, CloseRefusesAnEntryCanStoreRefusesHoweverItWasSet) {
  const std::function<void(File::Info&)> spoilers[] = {
      [](File::Info& info) { info["title"] = "x\ncommand0:evil.exe"; },
      [](File::Info& info) { info.registryKey("R\r\n"); },
      [](File::Info& info) { info.addCommand("run\n", "go"); },
      [](File::Info& info) { info.addCommand("run", "go\r"); },
      [](File::Info& info) {
        File::Info::Value value = info["a:b"];
        value = "x";
      },
  };
  for (const auto& spoil : spoilers) {
    vorn_testing::resetRecording();
    // A refused package stays open, so its destructor closes it once more at the end of each round
    // and is refused again.
    File package(File::Create, dir_.path("m.zip"));
    spoil(package.info());
    EXPECT_FALSE(package.close());
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(package.lastError().find("cannot be stored"), std::string::npos) << package.lastError();
  }
}

TEST_F(ManifestTest, PairsAreNumberedAboveTheLargestNumberOfEitherKind) {
  EXPECT_EQ(manifestOf([](File::Info& info) {
              info["command10"] = "x";
              info["action3"] = "y";
              // command10 raises the next number to 11 and action3, giving only 4, leaves it
              // there; both halves of the pair get 11.
              info.addCommand("C", "A");
            }),
            "action11:A\r\naction3:y\r\ncommand10:x\r\ncommand11:C\r\n");
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
