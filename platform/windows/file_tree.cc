#include "platform/file_tree.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

#include "windows/wide_text.h"

namespace vorn_platform {

namespace {

using detail::fileName;
using detail::narrow;
using detail::widen;

std::time_t toTimeT(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;  // 1970 in 100 ns steps since 1601
  if (ticks.QuadPart < kUnixEpoch) return 0;
  return static_cast<std::time_t>((ticks.QuadPart - kUnixEpoch) / 10000000ULL);
}

void describe(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written, FileInfo& info) {
  info.type = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::kDirectory
              : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? FileType::kOther
                                                           : FileType::kRegular;
  info.size = info.type == FileType::kRegular ? (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow : 0;
  info.modified = toTimeT(written);
}

// Errors that mean nothing is at the path, as ENOENT and ENOTDIR do on POSIX.
bool nothingThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY || error == ERROR_INVALID_DRIVE;
}

bool endsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

}  // namespace

bool examinePath(const std::string& path, bool followLinks, FileInfo& info) {
  info = FileInfo();
  std::wstring name;
  if (!fileName(path, name)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    if (nothingThere(GetLastError())) return true;
    setErrnoFromLastError();
    return false;
  }
  const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link || !followLinks) {
    info.link = link;
    describe(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, info);
    return true;
  }
  // Opening follows the link; what it points to describes itself.
  HANDLE target =
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    if (nothingThere(GetLastError())) return true;  // a link that points nowhere
    setErrnoFromLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION found;
  const bool ok = GetFileInformationByHandle(target, &found) != 0;
  if (!ok) setErrnoFromLastError();
  CloseHandle(target);
  if (ok)
    describe(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow, found.ftLastWriteTime, info);
  return ok;
}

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
  if (!detail::toUtf8(full, absolute)) absolute = detail::narrowForMessage(full);
  return true;
}

std::string errorText(int error) {
  if (error == EILSEQ)
    return "the name cannot be converted between code page " + std::to_string(GetACP()) + " and Unicode";
  return std::generic_category().message(error);
}

}  // namespace vorn_platform
