/*
 * Builds an entry by hand for each name, with its kind set in the status, and expects a refusal to
 * carry both the code and a reason. The UTF-8 test passes literals straight to isValidUtf8().
 */
#include "items/name_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace dzip_writer {
namespace {

TEST(EntryNameTest, RefusesNamesThatCouldEscapeOrMislead) {
  // The names are std::string so that one can hold a NUL, given with its length of 3, and two can
  // stand at 65535 and 65536 bytes, either side of the limit.
  const struct {
    std::string name;
    bool directory;
    bool safe;
  } cases[] = {
      {"info.dat", false, true},
      {"dir/sub/file name.txt", false, true},
      {"dir/", true, true},
      {"a..b", false, true},
      {"", false, false},
      {"/abs", false, false},
      {"\\abs", false, false},
      {"C:x", false, false},
      {"../x", false, false},
      {"a/../x", false, false},
      {"a\\..\\x", false, false},
      {"a/..", false, false},
      {"./x", false, false},
      {"a//b", false, false},
      {"dir", true, false},
      {"dir//", true, false},
      {std::string("a\0b", 3), false, false},
      {std::string(65535, 'n'), false, true},
      {std::string(65536, 'n'), false, false},
  };
  for (const auto& c : cases) {
    Entry entry;
    entry.setSourceAndName("source", c.name);
    entry.status.kind =
        c.directory ? vorn_platform::FileKind::kDirectory : vorn_platform::FileKind::kRegularFile;
    Failure failure;
    // Cut to 20 bytes so that a failed check does not print a 65536-byte name.
    EXPECT_EQ(checkEntryName(entry, failure), c.safe) << c.name.substr(0, 20);
    if (!c.safe) {
      EXPECT_EQ(failure.code, DZIP_E_NAME_REFUSED);
      EXPECT_FALSE(failure.reason.empty());
    }
  }
}

TEST(EntryNameTest, TellsWellFormedUtf8) {
  EXPECT_TRUE(isValidUtf8("plain"));
  // The literal is split before the "e" because a hex escape takes in every hex digit after it.
  EXPECT_TRUE(
      isValidUtf8("gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_FALSE(isValidUtf8("latin1 \xFC"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xE2\x82"));          // cut short
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

}  // namespace
}  // namespace dzip_writer
