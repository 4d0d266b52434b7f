// ArchiveCommand: the fixed-layout record the package code hands to the
// archive writer's dzip(), and its preparation.
#ifndef VORN_SRC_ARCHIVE_ARCHIVE_COMMAND_H_
#define VORN_SRC_ARCHIVE_ARCHIVE_COMMAND_H_

#include <cstddef>
#include <cstdint>

// Called by the writer for each item it adds: `name` is a writable buffer of
// kArchiveNameCapacity bytes holding the entry name the writer would use,
// `source` the item's source path. The item is stored under what `name`
// holds afterwards; a non-zero return fails the write.
typedef int (*ArchiveNameCallback)(char* name, const char* source);

constexpr std::size_t kArchiveNameCapacity = 260;

// The writer's operation codes; only kAddItems is used.
constexpr std::int32_t kArchiveOperationDefault = 6;
constexpr std::int32_t kArchiveOperationAddItems = 4;

// Where pointers are 32 bits wide (the system's target) the record is exactly
// 220 bytes, little-endian, each field at the offset in its comment; on
// 64-bit targets the fields keep their order, pointers widen and
// `recordSize` holds the real size. Texts are NUL-terminated and owned by the
// caller until dzip() returns. A prepared record is zero in every byte not
// named here, padding included.
struct ArchiveCommand {
  std::uint32_t recordSize;           // 0: sizeof(ArchiveCommand)
  std::int32_t operation;             // 4: kArchiveOperationAddItems
  const char* archiveName;            // 8: the archive file
  const char* itemList;               // 12: quoted paths, or one bare path
  std::uint8_t reserved16[24];        // 16..39
  std::int32_t compressionLevel;      // 40: deflate level, 0 stores (default 5)
  std::int32_t recurseDirectories;    // 44: 1 packs a directory item's tree
  std::uint8_t reserved48[72];        // 48..119
  std::int32_t option120;             // 120: set to 1; no meaning to the writer
  std::uint8_t reserved124[16];       // 124..139
  std::int32_t encrypt;               // 140: 1 encrypts the added entries
  const char* password;               // 144: the password when encrypt is 1
  std::uint8_t reserved148[10];       // 148..157
  std::uint16_t option158;            // 158: set to 1; no meaning to the writer
  std::uint8_t reserved160[8];        // 160..167
  ArchiveNameCallback nameCallback;   // 168: renames items, or null
  std::uint8_t reserved172[16];       // 172..187
  std::int32_t option188;             // 188: 1 by default; no meaning to the writer
  std::uint8_t reserved192[28];       // 192..219
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ArchiveCommand) == 220, "record size");
static_assert(offsetof(ArchiveCommand, recordSize) == 0, "offset 0");
static_assert(offsetof(ArchiveCommand, operation) == 4, "offset 4");
static_assert(offsetof(ArchiveCommand, archiveName) == 8, "offset 8");
static_assert(offsetof(ArchiveCommand, itemList) == 12, "offset 12");
static_assert(offsetof(ArchiveCommand, reserved16) == 16, "offset 16");
static_assert(offsetof(ArchiveCommand, compressionLevel) == 40, "offset 40");
static_assert(offsetof(ArchiveCommand, recurseDirectories) == 44, "offset 44");
static_assert(offsetof(ArchiveCommand, reserved48) == 48, "offset 48");
static_assert(offsetof(ArchiveCommand, option120) == 120, "offset 120");
static_assert(offsetof(ArchiveCommand, reserved124) == 124, "offset 124");
static_assert(offsetof(ArchiveCommand, encrypt) == 140, "offset 140");
static_assert(offsetof(ArchiveCommand, password) == 144, "offset 144");
static_assert(offsetof(ArchiveCommand, reserved148) == 148, "offset 148");
static_assert(offsetof(ArchiveCommand, option158) == 158, "offset 158");
static_assert(offsetof(ArchiveCommand, reserved160) == 160, "offset 160");
static_assert(offsetof(ArchiveCommand, nameCallback) == 168, "offset 168");
static_assert(offsetof(ArchiveCommand, reserved172) == 172, "offset 172");
static_assert(offsetof(ArchiveCommand, option188) == 188, "offset 188");
static_assert(offsetof(ArchiveCommand, reserved192) == 192, "offset 192");
#endif

namespace nimbo_core_library {
namespace vorn {

// Fills `command` with a fresh record: every byte zero, then the defaults
// (record size, operation 6, compression level 5, option188 = 1).
void prepareArchiveCommand(ArchiveCommand& command);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_ARCHIVE_ARCHIVE_COMMAND_H_
