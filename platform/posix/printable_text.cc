/*
 * Copies text while writing control bytes as \x and two hex digits, so that a terminal shows them
 * instead of acting on them. Backslashes pass unchanged, so escaped text is not escaped again.
 */
#include "platform/printable_text.h"

#include <cstddef>

#include "platform/utf8.h"

namespace vorn_platform {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

}  // namespace

std::string printableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F)
        appendEscaped(out, byte);
      else
        out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = utf8CharacterLength(text, i);
    if (length == 0) {  // a byte of another encoding, or broken UTF-8
      // Read as Latin-1, 0x80 to 0x9F are C1 controls; bytes from 0xA0 up are not and stay.
      if (byte < 0xA0)
        appendEscaped(out, byte);
      else
        out += static_cast<char>(byte);
      ++i;
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+009B, stored as C2 9B, becomes \xc2\x9b, while U+00A0, stored as C2 A0, is kept.
      appendEscaped(out, byte);  // a C1 control in UTF-8
      appendEscaped(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace vorn_platform
