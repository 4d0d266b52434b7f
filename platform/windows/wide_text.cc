#include "windows/wide_text.h"

#include <windows.h>

#include <cerrno>
#include <climits>

namespace vorn_platform {
namespace detail {

namespace {

// Wide calls below MAX_PATH take a path as it is; from there on only the
// prefixed absolute form works. 12 below MAX_PATH, since a directory's name
// must leave room for an 8.3 file name inside it.
constexpr std::size_t kLongPath = MAX_PATH - 12;

bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

bool multiByteToWide(UINT codePage, DWORD flags, const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (!fitsInt(text.size())) return false;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  wide.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(codePage, flags, text.data(), length, &wide[0], needed) == needed;
}

// With `exact`, fails rather than substitute a character the code page lacks.
bool wideToMultiByte(UINT codePage, bool exact, const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  if (!fitsInt(wide.size())) return false;
  const int length = static_cast<int>(wide.size());
  // UTF-8 takes no default character; the others are told to use no
  // best-fit look-alikes, and report where they would have had to.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = !exact ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* reportDefault = exact && !utf8 ? &usedDefault : nullptr;
  const int needed =
      WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, reportDefault);
  if (needed <= 0 || usedDefault) return false;
  text.resize(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(codePage, flags, wide.data(), length, &text[0], needed, nullptr, reportDefault) !=
          needed ||
      usedDefault)
    return false;
  return true;
}

}  // namespace

bool widen(const std::string& text, std::wstring& wide) {
  return multiByteToWide(CP_ACP, MB_ERR_INVALID_CHARS, text, wide);
}

bool narrow(const std::wstring& wide, std::string& text) {
  if (!wideToMultiByte(CP_ACP, true, wide, text)) return false;
  // Whatever the code page's tables say, only a text that reads back as the
  // same characters is the same name.
  std::wstring again;
  return widen(text, again) && again == wide;
}

bool toUtf8(const std::wstring& wide, std::string& utf8) {
  return wideToMultiByte(CP_UTF8, true, wide, utf8);
}

bool fromUtf8(const std::string& utf8, std::wstring& wide) {
  return multiByteToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, wide);
}

bool fileName(const std::string& path, std::wstring& name) {
  if (!widen(path, name)) {
    errno = EILSEQ;
    return false;
  }
  if (name.empty() || name.compare(0, 4, L"\\\\?\\") == 0) return true;
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0 || needed <= kLongPath) return true;  // short enough as it is
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return true;
  full.resize(length);
  if (full.compare(0, 4, L"\\\\.\\") == 0) return true;  // a device
  // The absolute form has no "." or ".." left and only '\' separators, as
  // the prefix requires.
  if (full.compare(0, 2, L"\\\\") == 0)
    name = L"\\\\?\\UNC\\" + full.substr(2);
  else
    name = L"\\\\?\\" + full;
  return true;
}

}  // namespace detail
}  // namespace vorn_platform
