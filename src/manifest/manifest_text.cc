/*
 * Decides which entries fit the one-line format and writes them out. The writing function checks
 * nothing itself, so whyNotStorable() has to pass each entry first, as File::close() ensures
 * through Info::storable().
 */
#include "manifest/manifest_text.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

// The key is checked before the value, and the first reason found is returned. Reasons are string
// literals, so the pointer stays valid and needs no freeing.
const char* whyNotStorable(const std::string& key, const std::string& value) noexcept {
  if (key.empty()) return "its key is empty";
  if (key.find(':') != std::string::npos) return "its key holds a colon, which would end the key early";
  if (holdsLineBreak(key)) return "its key holds a line break, which would start another line";
  if (holdsNul(key)) return "its key holds a NUL byte, which would end the line for many readers";
  if (holdsLineBreak(value)) return "its value holds a line break, which would start another line";
  if (holdsNul(value)) return "its value holds a NUL byte, which would end the line for many readers";
  return nullptr;
}

std::string printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\0";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool writeManifestText(const std::map<std::string, std::string>& entries, std::FILE* out) {
  for (const auto& entry : entries) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    // Stops at the first failed write. An empty value passes, as 0 bytes written equals its size.
    // Output may still be buffered on success, so the caller must check fclose() too.
    if (std::fwrite(key.data(), 1, key.size(), out) != key.size() || std::fputc(':', out) == EOF ||
        std::fwrite(value.data(), 1, value.size(), out) != value.size() || std::fputs("\r\n", out) == EOF)
      return false;
  }
  return true;
}

}  // namespace vorn
}  // namespace nimbo_core_library
