#include "platform/list_text.h"

namespace vorn_platform {

namespace {

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The shift binds tighter than the or: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool listText(std::string& bytes, unsigned long& line, Failure& failure) {
  line = 0;
  const detail::ListEncoding encoding = detail::dropByteOrderMark(bytes);
  if (encoding == detail::ListEncoding::kNone || encoding == detail::ListEncoding::kUtf8) return true;
  std::u16string units;
  if (!detail::utf16Units(bytes, encoding == detail::ListEncoding::kUtf16Be, units, line, failure))
    return false;
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {  // paired, as utf16Units() checked
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(c, text);
  }
  bytes.swap(text);
  return true;
}

}  // namespace vorn_platform
