// What is at a path, seen with or without following a link there: its kind,
// size, modification and change times, permissions and identity.
#ifndef VORN_PLATFORM_ENTRY_STATUS_H_
#define VORN_PLATFORM_ENTRY_STATUS_H_

#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace vorn_platform {

enum class EntryKind {
  kRegularFile,
  kDirectory,
  kLink,   // a symbolic link; on Windows also a junction (any name-surrogate reparse point)
  kOther,  // a FIFO, a socket, a device
};

struct EntryStatus {
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;  // of a link: the length of its target
  // Whole seconds since 1970-01-01 00:00:00 UTC (negative before), past 2038
  // also where time_t has 32 bits.
  std::int64_t modified = 0;
  // When the file last changed, in the finest steps the system keeps, to be
  // compared only with another such stamp: st_ctim in nanoseconds on POSIX
  // (a write, a truncation, a change of mode or links), the last write time
  // in 100-nanosecond steps on Windows.
  std::int64_t changed = 0;
  // True where the file system keeps Unix permission bits (POSIX): then
  // `permissions` holds st_mode & 0777, the set-user-ID, set-group-ID and
  // sticky bits dropped. False on Windows, whose one such bit is `readOnly`.
  bool unixPermissions = true;
  std::uint32_t permissions = 0;
  bool readOnly = false;  // on POSIX: the owner has no write permission
  FileIdentity identity;  // which file it is, whatever name it has
};

// Describes what is at `path`: what a link there points to when
// `followLink`, the link itself otherwise. False with errno set (ENOENT when
// nothing is there, or when a followed link points nowhere).
bool statEntry(const std::string& path, bool followLink, EntryStatus& status);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_ENTRY_STATUS_H_
