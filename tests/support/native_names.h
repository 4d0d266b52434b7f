// Names outside ASCII in tests: written in the sources as UTF-8, handed to
// the library as the process's 8-bit text (bytes on POSIX, which the UTF-8
// is; the ANSI code page on Windows, where a name may have no form at all).
#ifndef VORN_TESTS_SUPPORT_NATIVE_NAMES_H_
#define VORN_TESTS_SUPPORT_NATIVE_NAMES_H_

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vorn_testing {

// Names for tests, one per script: Latin (code page 1252), Cyrillic (1251,
// and 932 too) and Japanese whose Shift-JIS form ends two of its characters
// with 0x5C, the byte of '\'.
struct SampleName {
  const char* script;
  const char* utf8;
};
constexpr SampleName kSampleNames[] = {
    {"Latin", "caf\xC3\xA9"},
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"Japanese", "\xE8\xA1\xA8\xE3\x82\xBD\xE8\x83\xBD"},
};

// `utf8` as the process's 8-bit text. False when the code page has no exact
// form for one of its characters (Windows only).
inline bool nativeFromUtf8(const std::string& utf8, std::string& native) {
#if defined(_WIN32)
  native.clear();
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (wideSize <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], wideSize);
  const bool utf8CodePage = GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  const DWORD flags = utf8CodePage ? 0 : WC_NO_BEST_FIT_CHARS;
  const int needed = WideCharToMultiByte(CP_ACP, flags, wide.data(), wideSize, nullptr, 0, nullptr,
                                         utf8CodePage ? nullptr : &usedDefault);
  if (needed <= 0 || usedDefault) return false;
  native.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(CP_ACP, flags, wide.data(), wideSize, &native[0], needed, nullptr,
                      utf8CodePage ? nullptr : &usedDefault);
  // Only an exact round trip is the same name.
  std::wstring again(static_cast<std::size_t>(wideSize), L'\0');
  return !usedDefault &&
         MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, native.data(), needed, &again[0], wideSize) ==
             wideSize &&
         again == wide;
#else
  native = utf8;
  return true;
#endif
}

// The file system path of a UTF-8 name, for creating and reading test files
// whatever the code page.
inline std::filesystem::path pathFromUtf8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// The process's ANSI code page (0 on POSIX), for messages.
inline unsigned codePage() {
#if defined(_WIN32)
  return GetACP();
#else
  return 0;
#endif
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_NATIVE_NAMES_H_
