// Which file a path names: two paths name the same file when their
// identities are equal, whatever links or names lead there.
#ifndef VORN_PLATFORM_FILE_IDENTITY_H_
#define VORN_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <string>

namespace vorn_platform {

// The device and the file number on it: st_dev and st_ino on POSIX, the
// volume serial number and the file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : file < other.file;
  }
};

// The identity of what is at `path`, following links. False with errno set
// (ENOENT when nothing is there).
bool fileIdentity(const std::string& path, FileIdentity& identity);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_IDENTITY_H_
