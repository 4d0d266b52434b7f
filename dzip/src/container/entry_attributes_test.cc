/*
 * Checks the pure calculations behind an entry's metadata, without creating an archive or touching
 * a file. A table of file statuses is run through externalAttributesOf(), and
 * extendedTimestampHolds() is probed on both sides of its limits.
 */
#include "container/entry_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace dzip_writer {
namespace {

TEST(EntryAttributesTest, ExternalAttributesAreUnixModesOrMsDosAttributes) {
  // Where the file system has Unix permissions, the Unix type and bits in
  // the high half and the MS-DOS read-only and directory bits in the low
  // byte; on Windows the MS-DOS attributes alone.
  const struct {
    // Printed when a row fails, since the rows share the same two expectations.
    const char* what;
    bool directory, link, unixModes;
    std::uint32_t permissions;
    bool readOnly;
    zip_uint8_t system;
    zip_uint32_t attributes;
  } cases[] = {
      {"executable", false, false, true, 0755, false, ZIP_OPSYS_UNIX, 0100755u << 16},
      {"private", false, false, true, 0600, false, ZIP_OPSYS_UNIX, 0100600u << 16},
      {"read-only", false, false, true, 0444, true, ZIP_OPSYS_UNIX, 0100444u << 16 | 0x01},
      {"directory", true, false, true, 0750, false, ZIP_OPSYS_UNIX, 040750u << 16 | 0x10},
      {"link", false, true, true, 0755, false, ZIP_OPSYS_UNIX, 0120777u << 16},
      {"Windows file", false, false, false, 0, false, ZIP_OPSYS_DOS, 0},
      {"Windows read-only file", false, false, false, 0, true, ZIP_OPSYS_DOS, 0x01},
      {"Windows directory", true, false, false, 0, false, ZIP_OPSYS_DOS, 0x10},
      {"Windows read-only directory", true, false, false, 0, true, ZIP_OPSYS_DOS, 0x11},
  };
  // The directory row, for example, expects 040750 (0x41E8) in the high half and 0x10 in the low
  // byte, 0x41E80010 together. The link row passes 0755 but expects 0777, which shows that a
  // link's own permissions are ignored.
  for (const auto& c : cases) {
    Entry entry;
    entry.status.kind = c.directory ? vorn_platform::FileKind::kDirectory
                        : c.link    ? vorn_platform::FileKind::kLink
                                    : vorn_platform::FileKind::kRegularFile;
    entry.status.unixPermissions = c.unixModes;
    entry.status.permissions = c.permissions;
    entry.status.readOnly = c.readOnly;
    // Only the status is filled in, as the calculation reads nothing else of the entry.
    const ExternalAttributes external = externalAttributesOf(entry);
    EXPECT_EQ(external.system, c.system) << c.what;
    EXPECT_EQ(external.attributes, c.attributes) << c.what;
  }
}

TEST(EntryAttributesTest, ExtendedTimestampHoldsThirtyTwoUnsignedBits) {
  // The pairs -1 and 0, and 4294967295 (2 to the 32nd, less one) and 4294967296, pin down both
  // ends as inclusive.
  EXPECT_FALSE(extendedTimestampHolds(-1));
  EXPECT_TRUE(extendedTimestampHolds(0));
  EXPECT_TRUE(extendedTimestampHolds(4116038950));  // 2100, past a signed 32-bit second
  EXPECT_TRUE(extendedTimestampHolds(4294967295));
  EXPECT_FALSE(extendedTimestampHolds(4294967296));
}

}  // namespace
}  // namespace dzip_writer
