// Preloaded into vorn-pack by its tests: the first time a working file
// ("….vorn-XXXXXX.part", where the writer finishes a package in place) is
// cut to its final size, the byte in its middle is flipped, as a failing
// disk might damage it. Every call is then done as usual.
// Both names are defined here, for callers built with 64-bit file offsets
// (ftruncate64) and without (ftruncate): the headers must not map one onto
// the other.
#undef _FILE_OFFSET_BITS
#define _LARGEFILE64_SOURCE 1
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool damaged = false;

void damageWorkingFile(int fd, off_t size) {
  if (damaged || size < 2) return;
  char name[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
  if (length <= 0) return;
  name[length] = '\0';
  if (std::strstr(name, ".vorn-") == nullptr) return;
  damaged = true;
  unsigned char byte = 0;
  if (::pread(fd, &byte, 1, size / 2) != 1) return;
  byte = static_cast<unsigned char>(~byte);
  if (::pwrite(fd, &byte, 1, size / 2) != 1) return;
}

}  // namespace

// Exported, whatever the build hides by default, so that they stand in for
// libc's.
extern "C" __attribute__((visibility("default"))) int ftruncate(int fd, off_t size) {
  using Truncate = int (*)(int, off_t);
  static const Truncate real = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate"));
  const int result = real(fd, size);
  if (result == 0) damageWorkingFile(fd, size);
  return result;
}

extern "C" __attribute__((visibility("default"))) int ftruncate64(int fd, off64_t size) {
  using Truncate = int (*)(int, off64_t);
  static const Truncate real = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate64"));
  const int result = real(fd, size);
  if (result == 0) damageWorkingFile(fd, static_cast<off_t>(size));
  return result;
}
