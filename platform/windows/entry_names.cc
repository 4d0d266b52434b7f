/*
 * Converts entry names between the code page and UTF-8 by way of UTF-16, and upper-cases them for
 * comparison.
 */
#include "platform/entry_names.h"

#include <windows.h>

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

// The invariant locale keeps the result independent of user settings: "Readme" and "README" both
// become "README". A name that is empty or cannot be converted or mapped comes back unchanged.
std::string entryNameIgnoringCase(const std::string& entryName) {
  std::wstring wide;
  if (!detail::fromUtf8(entryName, wide) || wide.empty()) return entryName;
  const int size = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, &upper[0], size, nullptr,
                    nullptr, 0) != size)
    return entryName;
  std::string folded;
  return detail::toUtf8(upper, folded) ? folded : entryName;
}

}  // namespace vorn_platform
