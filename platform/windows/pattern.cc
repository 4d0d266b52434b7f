#include "platform/pattern.h"

// PathMatchSpecEx() is declared for Internet Explorer 7 and later.
#if !defined(_WIN32_IE) || _WIN32_IE < 0x0700
#undef _WIN32_IE
#define _WIN32_IE 0x0700
#endif
#include <shlwapi.h>
#include <windows.h>

namespace vorn_platform {

bool matchesPattern(const std::string& pattern, const std::string& text) {
  // One pattern, spaces kept: not a ';' list, nothing trimmed.
  return PathMatchSpecExA(text.c_str(), pattern.c_str(), PMSF_NORMAL | PMSF_DONT_STRIP_SPACES) == S_OK;
}

}  // namespace vorn_platform
