#include "platform/entry_names.h"

#include "windows/wide_text.h"

namespace vorn_platform {

bool entryNameFromNative(const std::string& name, std::string& entryName) {
  std::wstring wide;
  return detail::widen(name, wide) && detail::toUtf8(wide, entryName);
}

std::string entryNameForMessage(const std::string& entryName) {
  std::wstring wide;
  if (!detail::fromUtf8(entryName, wide)) return entryName;
  return detail::narrowForMessage(wide);
}

}  // namespace vorn_platform
