/*
 * Fills an entry's status from a handle opened just for its attributes, and tells real links from
 * other reparse points.
 */
#include "platform/entry_status.h"

#include <windows.h>

#include "windows/handle_status.h"

namespace vorn_platform {

bool statEntry(const std::string& path, bool followLink, EntryStatus& status) {
  // Reading attributes needs no right to read the file.
  HANDLE file = openHandle(path, FILE_READ_ATTRIBUTES, !followLink);
  if (file == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return false;
  }
  DWORD attributes = 0;
  bool described = describeHandle(file, status, attributes);
  if (described && !followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A name surrogate, such as a symbolic link, is reported as a link. Another reparse point
    // stands for the file itself, so it is reopened without the reparse flag and described again.
    if (isNameSurrogate(file)) {
      status.kind = EntryKind::kLink;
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
