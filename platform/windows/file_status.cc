#include "platform/file_status.h"

#include <windows.h>

#include "windows/handle_status.h"

namespace vorn_platform {

namespace detail {

bool statPathOnVolume(const std::string& path, FollowLink follow, const std::uint64_t* volume,
                      FileStatus& status) {
  // Reading attributes needs no right to read the file.
  const bool followLink = follow == FollowLink::kYes;
  HANDLE file = openHandle(path, FILE_READ_ATTRIBUTES, !followLink);
  if (file == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return false;
  }
  DWORD attributes = 0;
  bool described = describeHandle(file, volume, status, attributes);
  // A reparse point may lead elsewhere (a mounted folder leads to another
  // volume): its volume is asked, whatever the caller knows.
  if (described && volume != nullptr && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    described = describeHandle(file, nullptr, status, attributes);
  if (described && !followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (isNameSurrogate(file)) {
      status.kind = FileKind::kLink;
    } else {
      CloseHandle(file);
      file = openHandle(path, FILE_READ_ATTRIBUTES, false);
      if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return false;
      }
      described = describeHandle(file, nullptr, status, attributes);
    }
  }
  CloseHandle(file);
  return described;
}

}  // namespace detail

bool statPath(const std::string& path, FollowLink follow, FileStatus& status) {
  return detail::statPathOnVolume(path, follow, nullptr, status);
}

}  // namespace vorn_platform
