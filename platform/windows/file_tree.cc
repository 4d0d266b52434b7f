/*
 * Builds and splits native paths: childPath() joins a directory and a name, and absolutePath()
 * gives the full path and its last component. Both convert to wide characters first, and
 * absolutePath() reports failure through errno.
 */
#include "platform/file_tree.h"

#include <windows.h>

#include <cerrno>

#include "windows/wide_text.h"

namespace vorn_platform {

namespace {

using detail::narrow;
using detail::widen;

bool endsWithSeparator(const std::wstring& path) {
  // A colon counts too: adding a backslash to "C:" would turn the drive's current directory into
  // its root.
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

}  // namespace

std::string childPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  // Decided on the wide form: in a double-byte code page the last byte of a
  // character may be 0x5C, the byte of '\'.
  std::wstring wide;
  const bool separated =
      widen(directory, wide) ? endsWithSeparator(wide) : directory.back() == '\\' || directory.back() == '/';
  return separated ? directory + name : directory + "\\" + name;
}

bool absolutePath(const std::string& path, std::string& absolute, std::string& lastComponent) {
  std::wstring wide;
  if (!widen(path, wide)) {
    errno = EILSEQ;
    return false;
  }
  // Without a buffer the result counts the terminator, with one it does not: "C:\dir" gives 7,
  // then 6. A second length not below needed means the path outgrew the buffer.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    setErrnoFromLastError();
    return false;
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) {
    setErrnoFromLastError();
    return false;
  }
  full.resize(length);
  // "C:\dir\" names "dir"; "C:\" names nothing.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  const bool root = full.size() <= 3 && full.size() >= 2 && full[1] == L':';
  const std::wstring::size_type separator = full.find_last_of(L"\\/");
  const std::wstring last = root                              ? std::wstring()
                            : separator == std::wstring::npos ? full
                                                              : full.substr(separator + 1);
  if (!narrow(last, lastComponent)) {
    errno = EILSEQ;
    return false;
  }
  // The absolute path is given in UTF-8, while lastComponent is in the code page and has to
  // convert. Only the path may fall back to its message form.
  if (!detail::toUtf8(full, absolute)) absolute = detail::narrowForMessage(full);
  return true;
}

}  // namespace vorn_platform
