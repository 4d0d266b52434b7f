/*
 * Turns the manifest's map into lines of text: one function finds why an entry would not read
 * back, one writes the lines, and one counts their bytes without writing. The writer checks
 * nothing itself, so the entries must have passed the first function.
 */
#include "manifest/manifest_text.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

// The first broken rule wins, key before value; the result is a string literal, never to be freed.
const char* whyNotStorable(const std::string& key, const std::string& value) noexcept {
  if (key.empty()) return "its key is empty";
  if (key.find(':') != std::string::npos) return "its key holds a colon, which would end the key early";
  if (holdsLineBreak(key)) return "its key holds a line break, which would start another line";
  if (holdsNul(key)) return "its key holds a NUL byte, which would end the line for many readers";
  if (holdsLineBreak(value)) return "its value holds a line break, which would start another line";
  if (holdsNul(value)) return "its value holds a NUL byte, which would end the line for many readers";
  return nullptr;
}

bool writeManifestText(const std::map<std::string, std::string>& entries, std::FILE* out) {
  for (const auto& entry : entries) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    // Stops at the first failed write, leaving the earlier lines in `out`.
    if (std::fwrite(key.data(), 1, key.size(), out) != key.size() || std::fputc(':', out) == EOF ||
        std::fwrite(value.data(), 1, value.size(), out) != value.size() || std::fputs("\r\n", out) == EOF)
      return false;
  }
  return true;
}

std::uint64_t manifestTextSize(const std::map<std::string, std::string>& entries) noexcept {
  std::uint64_t size = 0;
  // Must match the writer: ':' is 1 byte and CR LF 2, so "k" = "v" counts 1 + 1 + 1 + 2 = 5.
  for (const auto& entry : entries) size += entry.first.size() + 1 + entry.second.size() + 2;
  return size;
}

}  // namespace vorn
}  // namespace nimbo_core_library
