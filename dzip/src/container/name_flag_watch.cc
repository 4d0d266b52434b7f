#include "container/name_flag_watch.h"

#include <cstring>
#include <string>

#include "items/name_checks.h"

namespace dzip_writer {

namespace {

constexpr unsigned char kUtf8Flag = 0x08;  // bit 11: of the flags' second byte, bit 3

// A header's fixed part: its signature, its length, and where its flags and
// its name's length lie.
struct HeaderShape {
  unsigned char signature[4];
  std::size_t length;
  std::size_t flagsOffset;
  std::size_t nameLengthOffset;
};
constexpr HeaderShape kHeaders[] = {{{'P', 'K', 3, 4}, 30, 6, 26}, {{'P', 'K', 1, 2}, 46, 8, 28}};

// Whether libzip took `name` for UTF-8 while it is not: no control byte but
// tab, LF and CR (a name with one is stored unflagged), and not valid UTF-8.
bool flaggedWrongly(const unsigned char* name, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (name[i] < 0x20 && name[i] != '\t' && name[i] != '\n' && name[i] != '\r') return false;
  return !isValidUtf8(std::string(reinterpret_cast<const char*>(name), length));
}

}  // namespace

std::int64_t NameFlagWatch::flagsToCorrect(const void* data, std::size_t length, std::uint64_t position,
                                           unsigned char corrected[2]) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::int64_t at = -1;
  if (headerLength_ != 0 && position == headerAt_ + headerLength_ && length == nameLength_ &&
      flaggedWrongly(bytes, length)) {
    corrected[0] = flags_[0];
    corrected[1] = static_cast<unsigned char>(flags_[1] & ~kUtf8Flag);
    at = static_cast<std::int64_t>(headerAt_ + flagsOffset_);
  }
  headerLength_ = 0;
  for (const HeaderShape& shape : kHeaders) {
    if (length != shape.length || std::memcmp(bytes, shape.signature, 4) != 0 ||
        (bytes[shape.flagsOffset + 1] & kUtf8Flag) == 0)
      continue;
    headerAt_ = position;
    headerLength_ = length;
    nameLength_ = bytes[shape.nameLengthOffset] | static_cast<std::size_t>(bytes[shape.nameLengthOffset + 1])
                                                      << 8;
    flagsOffset_ = shape.flagsOffset;
    flags_[0] = bytes[shape.flagsOffset];
    flags_[1] = bytes[shape.flagsOffset + 1];
  }
  return at;
}

}  // namespace dzip_writer
