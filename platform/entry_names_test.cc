// Entry names: the UTF-8 of the native names, and back for messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/entry_names.h"
#include "platform_test_fixture.h"
#include "support/posix_only.h"

namespace {

using vorn_platform_testing::PlatformTest;
using vorn_platform_testing::representableNames;

TEST_F(PlatformTest, EntryNamesAreTheUtf8OfTheNativeNames) {
  for (const auto& name : representableNames()) {
    std::string entry;
    ASSERT_TRUE(vorn_platform::entryNameFromNative(name.first + "/x.txt", entry));
    EXPECT_EQ(entry, name.second + "/x.txt");
    EXPECT_EQ(vorn_platform::entryNameForMessage(entry), name.first + "/x.txt");
  }
  std::string ascii;
  ASSERT_TRUE(vorn_platform::entryNameFromNative("tree/a b.txt", ascii));
  EXPECT_EQ(ascii, "tree/a b.txt");
}

// A character no code page has (U+1F389) is not lost in a message: on
// Windows it is written as its code point, on POSIX the bytes are the name.
TEST_F(PlatformTest, EntryNamesForMessagesKeepWhatTheCodePageLacks) {
  const std::string name = "emo/\xF0\x9F\x8E\x89 party.txt";
  EXPECT_EQ(vorn_platform::entryNameForMessage(name),
            vorn_testing::kWindowsProgram ? "emo/\\u{1F389} party.txt" : name);
}

}  // namespace
