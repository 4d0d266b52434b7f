#include "platform/temporary_directory.h"

#include <windows.h>

#include <cerrno>
#include <initializer_list>

#include "platform/file_status.h"
#include "windows/wide_text.h"

namespace vorn_platform {

namespace {

// GetTempPathW() gives an absolute name but does not look at it: what it
// names must be a directory.
bool isDirectory(const std::string& directory) {
  // Looked at without its final separator, which names a file no folder.
  std::string path = directory;
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  FileStatus status;
  if (!statPath(path, FollowLink::kYes, status)) {
    if (nothingThere(errno)) errno = ENOENT;
    return false;
  }
  if (status.kind == FileKind::kDirectory) return true;
  errno = ENOTDIR;
  return false;
}

// The variable GetTempPathW() takes the folder from: the first of TMP,
// TEMP and USERPROFILE that is set and not empty, else none (the Windows
// folder).
std::string originOfTemporaryDirectory() {
  for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
    // The size with the terminating NUL: 1 for an empty value, 0 for none.
    if (GetEnvironmentVariableW(name, nullptr, 0) > 1) {
      std::string text;
      for (const wchar_t* c = name; *c != L'\0'; ++c) text += static_cast<char>(*c);
      return text;
    }
  }
  return "";
}

}  // namespace

bool temporaryDirectory(std::string& directory, std::string* origin) {
  if (origin != nullptr) *origin = originOfTemporaryDirectory();
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) {
    detail::setErrnoFromLastError();
    return false;
  }
  const std::wstring found(buffer, length);
  if (detail::narrow(found, directory)) return isDirectory(directory);
  // A folder named with characters the code page lacks (a user profile, say)
  // may still have an 8.3 name, which is plain ASCII.
  const DWORD needed = GetShortPathNameW(found.c_str(), nullptr, 0);
  if (needed > 0) {
    std::wstring shortName(needed, L'\0');
    const DWORD got = GetShortPathNameW(found.c_str(), &shortName[0], needed);
    if (got > 0 && got < needed) {
      shortName.resize(got);
      if (detail::narrow(shortName, directory)) return isDirectory(directory);
    }
  }
  errno = EILSEQ;
  return false;
}

}  // namespace vorn_platform
