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

// Every named field: its offset where pointers are 32 bits wide, its real
// offset and size here, and its value in a prepared record.
struct Field {
  const char* name;
  std::size_t offset32;
  std::size_t offset;
  std::size_t size;
  std::uint32_t prepared;
};

#define FIELD(member, offset32, prepared) \
  Field { #member, offset32, offsetof(ArchiveCommand, member), sizeof(ArchiveCommand::member), prepared }

const Field kFields[] = {
    FIELD(recordSize, 0, sizeof(ArchiveCommand)),
    FIELD(operation, 4, 6),
    FIELD(archiveName, 8, 0),
    FIELD(itemList, 12, 0),
    FIELD(compressionLevel, 40, 5),
    FIELD(recurseDirectories, 44, 0),
    FIELD(keepPaths, 48, 0),
    FIELD(option120, 120, 0),
    FIELD(encrypt, 140, 0),
    FIELD(password, 144, 0),
    FIELD(option158, 158, 0),
    FIELD(nameCallback, 168, 0),
    FIELD(option188, 188, 1),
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

TEST(ArchiveCommandTest, FieldsKeepTheOrderAndWhere32BitTheOffsetsOfTheRecord) {
  for (std::size_t i = 1; i < sizeof kFields / sizeof kFields[0]; ++i)
    EXPECT_LT(kFields[i - 1].offset, kFields[i].offset) << kFields[i].name;
  if (sizeof(void*) != 4) GTEST_SKIP() << "the 220-byte layout is checked where pointers are 32 bits";
  EXPECT_EQ(sizeof(ArchiveCommand), 220u);
  for (const Field& field : kFields) {
    EXPECT_EQ(field.offset, field.offset32) << field.name;
    EXPECT_EQ(field.size, field.offset32 == 158 ? 2u : 4u) << field.name;
  }
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
