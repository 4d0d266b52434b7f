// What an open handle says of its file, for statPath(), listDirectory() and
// openListedFile(): the FileStatus fields and whether a reparse point
// stands for another name.
#ifndef VORN_PLATFORM_WINDOWS_HANDLE_STATUS_H_
#define VORN_PLATFORM_WINDOWS_HANDLE_STATUS_H_

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

#include "platform/file_status.h"
#include "windows/errno_from_last_error.h"
#include "windows/wide_text.h"

namespace vorn_platform {

// Whole seconds since 1970 of a FILETIME (100-nanosecond steps since 1601).
inline std::int64_t unixSecondsOf(const FILETIME& time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - kSecondsFrom1601To1970;
}

// Opens `path` with `access`, sharing it with every other reader and
// writer; directories too (FILE_FLAG_BACKUP_SEMANTICS), and the reparse
// point itself rather than what it names when `reparsePoint`. Through the
// wide call, the 8-bit name converted from the code page (wide_text.h); a
// name that cannot be converted fails with ERROR_NO_UNICODE_TRANSLATION,
// which setErrnoFromLastError() gives as EILSEQ.
inline HANDLE openHandle(const std::string& path, DWORD access, bool reparsePoint) {
  std::wstring name;
  if (!detail::fileName(path, name)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (reparsePoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// Fills `status` (kind kRegularFile, kDirectory or kOther) and `attributes`
// from the open `file`, its identity's device being `*volume` when the
// caller knows which volume the file is on, and asked of the volume
// otherwise. False with errno set.
//
// The attributes, times and size are the file's own (FileBasicInfo,
// FileStandardInfo), its file ID the file system's 8-byte reference number
// (FileInternalInformation): what GetFileInformationByHandle() gives as
// dwFileAttributes, ftLastWriteTime, nFileSize and nFileIndex. Only the
// volume serial number comes from GetFileInformationByHandle() itself.
// Asking a volume for it is what costs (under Wine a round trip to the
// device manager for every file), and a caller that describes the files of
// one directory knows it already.
inline bool describeHandle(HANDLE file, const std::uint64_t* volume, FileStatus& status, DWORD& attributes) {
  status = FileStatus();
  status.unixPermissions = false;
  attributes = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a pipe, a console, a device
    status.kind = FileKind::kOther;
    return true;
  }
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    setErrnoFromLastError();
    return false;
  }
  IO_STATUS_BLOCK io{};
  FILE_INTERNAL_INFORMATION internal{};
  const NTSTATUS queried =
      NtQueryInformationFile(file, &io, &internal, sizeof internal, FileInternalInformation);
  if (queried < 0) {
    SetLastError(RtlNtStatusToDosError(queried));
    setErrnoFromLastError();
    return false;
  }
  std::uint64_t serial = 0;
  if (volume != nullptr) {
    serial = *volume;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
      setErrnoFromLastError();
      return false;
    }
    serial = info.dwVolumeSerialNumber;
  }
  attributes = basic.FileAttributes;
  status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegularFile;
  status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  status.changed = basic.LastWriteTime.QuadPart;
  FILETIME written;
  written.dwLowDateTime = basic.LastWriteTime.LowPart;
  written.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.HighPart);
  status.modified = unixSecondsOf(written);
  status.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.identity.device = serial;
  status.identity.file = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

namespace detail {

// statPath(), the device of what is at `path` being `*volume` unless it is
// a reparse point (file_status.cc): for the entries of a directory on that
// volume, which only a reparse point (a mounted folder) can lead off.
bool statPathOnVolume(const std::string& path, FollowLink follow, const std::uint64_t* volume,
                      FileStatus& status);

}  // namespace detail

// True when the reparse point open in `file` stands for another name (a
// symbolic link, a junction), which Windows would follow; false for one that
// stands for the file itself (a cloud or deduplicated file). Taken for a
// link when it cannot be told.
inline bool isNameSurrogate(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return IsReparseTagNameSurrogate(tag.ReparseTag) != 0;
}

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_WINDOWS_HANDLE_STATUS_H_
