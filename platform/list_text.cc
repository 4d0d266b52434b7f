/*
 * Takes a byte order mark off the front of a text and turns UTF-16 bytes into checked code units.
 * dropByteOrderMark() has to run first: utf16Units() takes the byte order from its caller and
 * would keep a mark as an ordinary unit.
 */
#include "platform/list_text.h"

#include <algorithm>

namespace vorn_platform {
namespace detail {

ListEncoding dropByteOrderMark(std::string& bytes) {
  const auto startsWith = [&](const char* mark, std::size_t size) {
    return bytes.size() >= size && bytes.compare(0, size, mark, size) == 0;
  };
  ListEncoding encoding = ListEncoding::kNone;
  std::size_t size = 0;
  if (startsWith("\xEF\xBB\xBF", 3)) {
    encoding = ListEncoding::kUtf8;
    size = 3;
  } else if (startsWith("\xFF\xFE", 2)) {
    encoding = ListEncoding::kUtf16Le;
    size = 2;
  } else if (startsWith("\xFE\xFF", 2)) {
    encoding = ListEncoding::kUtf16Be;
    size = 2;
  }
  // With no mark, size is 0 and the bytes stay as they were.
  bytes.erase(0, size);
  return encoding;
}

bool utf16Units(const std::string& bytes, bool bigEndian, std::u16string& units, unsigned long& line,
                Failure& failure) {
  // Stays 0 for an odd length, which is tied to no line.
  line = 0;
  if (bytes.size() % 2 != 0) {
    return failure.fail("ends in half a UTF-16 character");
  }
  units.clear();
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // The bytes 41 00 give 0x0041 in little-endian order, 0x4100 in big-endian.
    units.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
  }
  const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (high(units[i]) && i + 1 < units.size() && low(units[i + 1])) {
      // Steps over the low half, which would otherwise count as unpaired.
      ++i;
    } else if (high(units[i]) || low(units[i])) {
      line = 1 + static_cast<unsigned long>(
                     std::count(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(i), u'\n'));
      return failure.fail("holds an unpaired UTF-16 surrogate");
    }
  }
  return true;
}

}  // namespace detail
}  // namespace vorn_platform
