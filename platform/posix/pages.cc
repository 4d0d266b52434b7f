/*
 * Takes zero-filled private memory straight from the kernel and gives it back, whole or from the
 * tail.
 */
#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorn_platform {

std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void* mapPages(std::size_t length) {
  void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap() reports failure, a zero length included, as MAP_FAILED, which is not null.
  return memory == MAP_FAILED ? nullptr : memory;
}

bool unmapTail(void* start, std::size_t length, std::size_t keep) {
  ::munmap(static_cast<unsigned char*>(start) + keep, length - keep);
  return true;
}

void unmapPages(void* start, std::size_t length) { ::munmap(start, length); }

}  // namespace vorn_platform
