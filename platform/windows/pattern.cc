#include "platform/pattern.h"

// PathMatchSpecEx() is declared for Internet Explorer 7 and later.
#if !defined(_WIN32_IE) || _WIN32_IE < 0x0700
#undef _WIN32_IE
#define _WIN32_IE 0x0700
#endif
#include <shlwapi.h>
#include <windows.h>

#include <string>

#include "windows/wide_text.h"

namespace vorn_platform {

bool matchesPattern(const std::string& pattern, const std::string& text) {
  // Both texts in the code page, matched as UTF-16 (wide_text.h): a text
  // that cannot be converted matches nothing.
  std::wstring widePattern, wideText;
  if (!detail::widen(pattern, widePattern) || !detail::widen(text, wideText)) return false;
  // One pattern, spaces kept: not a ';' list, nothing trimmed.
  return PathMatchSpecExW(wideText.c_str(), widePattern.c_str(), PMSF_NORMAL | PMSF_DONT_STRIP_SPACES) ==
         S_OK;
}

}  // namespace vorn_platform
