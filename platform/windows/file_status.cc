#include "platform/file_status.h"

#include <windows.h>

#include "windows/handle_status.h"

namespace vorn_platform {

bool statPath(const std::string& path, FollowLink follow, FileStatus& status) {
  // Reading attributes needs no right to read the file.
  const bool followLink = follow == FollowLink::kYes;
  HANDLE file = openHandle(path, FILE_READ_ATTRIBUTES, !followLink);
  if (file == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return false;
  }
  DWORD attributes = 0;
  bool described = describeHandle(file, status, attributes);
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
      described = describeHandle(file, status, attributes);
    }
  }
  CloseHandle(file);
  return described;
}

}  // namespace vorn_platform
