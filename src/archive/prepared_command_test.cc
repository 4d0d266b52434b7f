#include "archive/prepared_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace nimbo_core_library {
namespace vorn {
namespace {

std::uint32_t readLittleEndian(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

// Every named field in the record's order: its offset and size here, and
// its value in a prepared record. Where pointers are 32 bits wide the
// header's static_asserts pin each offset and the 220 bytes.
struct Field {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::uint32_t prepared;
};

#define FIELD(member, prepared) \
  Field { #member, offsetof(ArchiveCommand, member), sizeof(ArchiveCommand::member), prepared }

const Field kFields[] = {
    FIELD(recordSize, sizeof(ArchiveCommand)),
    FIELD(operation, 6),
    FIELD(archiveName, 0),
    FIELD(itemList, 0),
    FIELD(compressionLevel, 5),
    FIELD(recurseDirectories, 0),
    FIELD(keepPaths, 0),
    FIELD(option120, 0),
    FIELD(encrypt, 0),
    FIELD(password, 0),
    FIELD(option158, 0),
    FIELD(nameCallback, 0),
    FIELD(option188, 1),
};

TEST(ArchiveCommandTest, PreparedRecordHoldsTheDefaultsAndZeroEverywhereElse) {
  ArchiveCommand command;
  std::memset(&command, 0xA5, sizeof command);  // garbage, padding included
  prepareArchiveCommand(command);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&command);

  std::vector<bool> named(sizeof command, false);
  for (const Field& field : kFields) {
    EXPECT_EQ(readLittleEndian(bytes + field.offset, field.size <= 4 ? field.size : 4), field.prepared)
        << field.name;
    for (std::size_t i = 0; i < field.size; ++i) {
      named[field.offset + i] = true;
      if (i >= 4) {
        EXPECT_EQ(bytes[field.offset + i], 0) << field.name;
      }
    }
  }
  for (std::size_t i = 0; i < sizeof command; ++i) {
    if (!named[i]) {
      EXPECT_EQ(bytes[i], 0) << "unnamed byte " << i;
    }
  }
}

// Where pointers are wider than 32 bits no static_assert pins the layout;
// the fields keep the record's order there too.
TEST(ArchiveCommandTest, FieldsKeepTheOrderOfTheRecord) {
  for (std::size_t i = 1; i < sizeof kFields / sizeof kFields[0]; ++i)
    EXPECT_LT(kFields[i - 1].offset, kFields[i].offset) << kFields[i].name;
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
