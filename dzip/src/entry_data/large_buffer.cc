#include "entry_data/large_buffer.h"

#include <cstdlib>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dzip_writer {

namespace {

std::size_t pageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

std::size_t roundUp(std::size_t size) {
  const std::size_t page = pageSize();
  return (size + page - 1) / page * page;
}

}  // namespace

// Below this, the heap serves well and the system calls would cost more.
constexpr std::size_t kSmall = 256 << 10;

bool LargeBuffer::allocate(std::size_t size) {
  release();
  if (size < kSmall) {
    data_ = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    size_ = size;
    return data_ != nullptr;
  }
  const std::size_t length = roundUp(size == 0 ? 1 : size);
#if defined(_WIN32)
  void* memory = VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) return false;
#else
  void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
#endif
  data_ = static_cast<unsigned char*>(memory);
  size_ = size;
  mapped_ = length;
  return true;
}

void LargeBuffer::shrink(std::size_t size) {
  if (size >= size_) return;
  size_ = size;
  if (mapped_ == 0) return;
#if !defined(_WIN32)
  const std::size_t keep = roundUp(size == 0 ? 1 : size);
  if (keep < mapped_) {
    ::munmap(data_ + keep, mapped_ - keep);
    mapped_ = keep;
  }
#endif
}

void LargeBuffer::release() {
  if (data_ == nullptr) return;
  if (mapped_ == 0) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return;
  }
#if defined(_WIN32)
  VirtualFree(data_, 0, MEM_RELEASE);
#else
  ::munmap(data_, mapped_);
#endif
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void LargeBuffer::swap(LargeBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(mapped_, other.mapped_);
}

}  // namespace dzip_writer
