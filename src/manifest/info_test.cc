#include <gtest/gtest.h>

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
    EXPECT_EQ(calls().size(), 2u);
    return calls().empty() ? "" : calls().back().listedFileBytes;
  }
};

TEST_F(ManifestTest, FreeEntriesAreSetOnlyByAssignmentAndKeepTheLastText) {
  EXPECT_EQ(manifestOf([](File::Info& info) {
              info["unused"];
              File::Info::Value value = info["k"];
              File::Info::Value copy = value;
              value = "first";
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
              info["\x80high"] = "h";
              info["zz"] = "z";
              info["z"] = "short";
            }),
            "action0:a0\r\naction1:a1\r\ncommand0:c0\r\ncommand1:c1\r\n"
            "command10:ten\r\ncommand2:two\r\nz:short\r\nzz:z\r\n\x80high:h\r\n");
}

TEST_F(ManifestTest, BytesAreWrittenUnchangedButLineFeedsBecomeCrLf) {
  const std::string key("a:b\nc", 5);
  const std::string value("x\r\ny\0z%p\"", 9);
  EXPECT_EQ(manifestOf([&](File::Info& info) { info[key] = value; }),
            std::string("a:b\r\nc:x\r\r\ny\0z%p\"\r\n", 19));
}

TEST_F(ManifestTest, PairsAreNumberedAboveTheLargestNumberOfEitherKind) {
  EXPECT_EQ(manifestOf([](File::Info& info) {
              info["command10"] = "x";
              info["action3"] = "y";
              info.addCommand("C", "A");
            }),
            "action11:A\r\naction3:y\r\ncommand10:x\r\ncommand11:C\r\n");
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
