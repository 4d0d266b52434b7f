#include "platform/pages.h"

#include <windows.h>

namespace vorn_platform {

std::size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void* mapPages(std::size_t length) {
  return VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// VirtualFree() releases a reservation only as a whole.
bool unmapTail(void* /*start*/, std::size_t /*length*/, std::size_t /*keep*/) { return false; }

void unmapPages(void* start, std::size_t /*length*/) { VirtualFree(start, 0, MEM_RELEASE); }

}  // namespace vorn_platform
