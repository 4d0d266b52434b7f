#include "empty_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace dzip_writer {

namespace {

std::string systemReason() { return std::generic_category().message(errno); }

// Opens a new file named `path` plus a random suffix, exclusively.
int openTemporaryBeside(const std::string& path, std::string& temporary) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> pick(0, 0xFFFFFF);
  for (int attempt = 0; attempt < 32; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", pick(random));
    temporary = path + suffix;
#if defined(_WIN32)
    const int fd = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool writeEmptyArchive(const std::string& path, std::string& why) {
  static const unsigned char kEndOfCentralDirectory[22] = {0x50, 0x4B, 0x05, 0x06};
  std::string temporary;
  const int fd = openTemporaryBeside(path, temporary);
  if (fd < 0) {
    why = systemReason();
    return false;
  }
#if defined(_WIN32)
  const bool written = _write(fd, kEndOfCentralDirectory, sizeof kEndOfCentralDirectory) ==
                       static_cast<int>(sizeof kEndOfCentralDirectory);
  const bool closed = _close(fd) == 0;
#else
  const bool written = ::write(fd, kEndOfCentralDirectory, sizeof kEndOfCentralDirectory) ==
                       static_cast<ssize_t>(sizeof kEndOfCentralDirectory);
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0 && synced;
#endif
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    why = systemReason();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace dzip_writer
