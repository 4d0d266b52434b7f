#include "manifest/manifest_text.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

void appendWithCrLf(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace

std::string manifestText(const std::map<std::string, std::string>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    appendWithCrLf(text, entry.first);
    text += ':';
    appendWithCrLf(text, entry.second);
    text += "\r\n";
  }
  return text;
}

}  // namespace vorn
}  // namespace nimbo_core_library
