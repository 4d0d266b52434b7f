/*
 * Searches the file's tail backwards for an end record, then takes the directory's size and offset
 * away from the position where the directory must end; what is left is the length of the prefix.
 * The first record that fits settles the answer, with no return to an earlier one. readAt() does
 * the reading and little() decodes the fields.
 */
#include "archive_start.h"

#include <cstring>
#include <vector>

#include "platform/file_stream.h"

namespace vorn_pack {

namespace {

// Goes from the highest byte down: 34 12 gives 0x12 << 8 | 0x34 = 0x1234.
std::uint64_t little(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

bool readAt(std::FILE* file, std::uint64_t offset, unsigned char* out, std::size_t length) {
  return vorn_platform::seekFile(file, static_cast<std::int64_t>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, length, file) == length;
}

constexpr std::size_t kEndRecord = 22;       // its fixed part, before the comment
constexpr std::size_t kZip64Locator = 20;    // just before the end record
constexpr std::size_t kZip64EndRecord = 56;  // without extensible data, just before the locator

}  // namespace

bool archiveStartAfterPrefix(std::FILE* file, std::uint64_t size, std::uint64_t& start) {
  // Also keeps tail.size() - kEndRecord below from wrapping.
  if (size < kEndRecord) return false;
  // The record and a comment of up to 65,535 bytes after it.
  const std::uint64_t tailLength = size < kEndRecord + 0xffff ? size : kEndRecord + 0xffff;
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailLength));
  if (!readAt(file, size - tailLength, tail.data(), tail.size())) return false;
  // The last record whose comment reaches the end exactly.
  for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    const unsigned char* record = tail.data() + at;
    if (std::memcmp(record, "PK\5\6", 4) != 0 || at + kEndRecord + little(record + 20, 2) != tail.size())
      continue;
    const std::uint64_t recordAt = size - tailLength + at;
    std::uint64_t directorySize = little(record + 12, 4), directoryOffset = little(record + 16, 4);
    std::uint64_t directoryEnd = recordAt;
    unsigned char zip64[kZip64Locator + kZip64EndRecord];
    // The size test comes first so that the offset cannot wrap; without a locator the 32-bit
    // fields stand.
    if (recordAt >= sizeof zip64 && readAt(file, recordAt - sizeof zip64, zip64, sizeof zip64) &&
        std::memcmp(zip64 + kZip64EndRecord, "PK\6\7", 4) == 0) {
      if (std::memcmp(zip64, "PK\6\6", 4) != 0) return false;  // extensible data: not looked into
      directorySize = little(zip64 + 40, 8);
      directoryOffset = little(zip64 + 48, 8);
      directoryEnd = recordAt - sizeof zip64;
    } else if (directoryOffset == 0xffffffff) {
      return false;
    }
    // The second subtraction is reached only once directorySize is known to fit.
    if (directorySize > directoryEnd || directoryOffset > directoryEnd - directorySize) return false;
    // A directory of 100 bytes at offset 500 that ends at 1600 gives 1000. `start` is written even
    // when a later test returns false.
    start = directoryEnd - directorySize - directoryOffset;
    if (start == 0) return false;
    unsigned char header[4];
    // An empty directory has no header to look at.
    return directorySize == 0 ||
           (readAt(file, start + directoryOffset, header, 4) && std::memcmp(header, "PK\1\2", 4) == 0);
  }
  return false;
}

}  // namespace vorn_pack
