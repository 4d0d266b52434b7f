#include "platform/directory_listing.h"

#include <windows.h>

#include <cerrno>
#include <utility>

#include "platform/file_tree.h"
#include "windows/handle_status.h"
#include "windows/wide_text.h"

namespace vorn_platform {

namespace {

bool endsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

}  // namespace

DirectoryListing listDirectory(const std::string& path, const FileIdentity& listed, bool followLink,
                               std::vector<DirectoryEntry>& entries) {
  // Windows lists a directory by its name only: it is checked before, and
  // each entry is described by its own name, not following a link there,
  // from the entry itself (a directory's own record of its entries' sizes
  // and times may lag behind them), on the directory's volume unless it is a
  // reparse point.
  FileStatus now;
  if (!statPath(path, followLink ? FollowLink::kYes : FollowLink::kNo, now)) return DirectoryListing::kFailed;
  if (now.kind != FileKind::kDirectory || !(now.identity == listed)) return DirectoryListing::kReplaced;
  // Listed with the wide calls (the C library's and std::filesystem's
  // narrow forms do not give names in the code page), the names converted
  // exactly; one that has no form in the code page is kept, marked.
  std::wstring pattern;
  if (!detail::fileName(path, pattern)) return DirectoryListing::kFailed;
  if (!pattern.empty() && !endsWithSeparator(pattern)) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return DirectoryListing::kListed;
    setErrnoFromLastError();
    return DirectoryListing::kFailed;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    DirectoryEntry entry;
    if (!detail::narrow(name, entry.name)) {
      entry.name = detail::narrowForMessage(name);
      entry.representable = false;
      entry.error = EILSEQ;
    } else if (!detail::statPathOnVolume(childPath(path, entry.name), FollowLink::kNo, &now.identity.device,
                                         entry.status)) {
      entry.error = errno;
    } else if (entry.status.kind == FileKind::kLink) {
      entry.error = ENOTSUP;  // see the header: not stored faithfully, and never followed
    } else if (entry.status.kind == FileKind::kOther) {
      entry.special = "device";
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    SetLastError(error);
    setErrnoFromLastError();
    return DirectoryListing::kFailed;
  }
  return DirectoryListing::kListed;
}

}  // namespace vorn_platform
