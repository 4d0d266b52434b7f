/*
 * Two independent checks on the bytes of a name, neither of which touches the file system. One
 * refuses names that are empty, too long, absolute or made of unsafe components, and puts the
 * reason in why. The other decodes text as UTF-8 and refuses malformed sequences.
 */
#include "entry_name.h"

#include <cstdint>

namespace dzip_writer {

bool isSafeEntryName(const std::string& name, bool directory, std::string& why) {
  if (name.empty() || (directory && name == "/")) {
    why = "the name is empty";
    return false;
  }
  if (name.size() > kMaxEntryNameLength) {
    why = "the name is longer than " + std::to_string(kMaxEntryNameLength) + " bytes";
    return false;
  }
  if (name.find('\0') != std::string::npos) {
    why = "the name holds a NUL byte";
    return false;
  }
  if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
    why = "the name is absolute";
    return false;
  }
  std::string body = name;
  if (directory) {
    if (body.back() != '/') {
      why = "a directory name must end with '/'";
      return false;
    }
    // The final '/' has to go, or the loop below would find an empty last component. A
    // non-directory name such as "a/" keeps it and is refused for that.
    body.pop_back();
  }
  std::string::size_type start = 0;
  while (true) {
    // A backslash separates too, whatever the system, so "a\..\b" is refused like "a/../b".
    const std::string::size_type end = body.find_first_of("/\\", start);
    const std::string component = body.substr(start, end == std::string::npos ? end : end - start);
    if (component.empty() || component == "." || component == "..") {
      why = component.empty() ? "the name has an empty component"
                              : "the name has a '" + component + "' component";
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool isValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by sequence length, to refuse overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes must reach, while E2 82 AC gives 0x20AC, above 0x800, and passes.
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace dzip_writer
