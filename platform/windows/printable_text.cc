/*
 * Makes text fit for messages: printableText() hex-escapes ASCII control bytes, while
 * narrowForMessage() converts UTF-16 one character at a time, so that a character narrow() refuses
 * is escaped alone and the rest survives.
 */
#include "platform/printable_text.h"

#include <cstddef>
#include <cstdio>

#include "windows/wide_text.h"

namespace vorn_platform {

std::string printableText(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A newline (0x0A) becomes "\x0a"; bytes from 0x80 up pass unchanged, as they may belong to
    // code page characters.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

namespace detail {

std::string narrowForMessage(const std::wstring& wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size();) {
    // One character: a surrogate pair, or one unit.
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                      wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    const std::size_t units = pair ? 2 : 1;
    std::string narrowed;
    if (narrow(wide.substr(i, units), narrowed)) {
      out += narrowed;
    } else {
      // The pair D83C DF89 gives 0x10000 + (0x3C << 10) + 0x389 = 0x1F389; an unpaired surrogate
      // keeps its own value.
      const unsigned long code =
          pair ? 0x10000 + ((static_cast<unsigned long>(wide[i]) - 0xD800) << 10) + (wide[i + 1] - 0xDC00)
               : static_cast<unsigned long>(wide[i]);
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%lX}", code);
      out += escaped;
    }
    i += units;
  }
  return out;
}

}  // namespace detail
}  // namespace vorn_platform
