/*
 * Manages a block of bytes taken from the heap when small and from whole mapped pages otherwise.
 * `mapped_` tells the two apart: 0 for the heap, else the length of the mapping, which shrink()
 * and release() go by.
 */
#include "entry_data/large_buffer.h"

#include <cstdlib>
#include <utility>

#include "platform/pages.h"

namespace dzip_writer {

namespace {

// With pages of 4096 bytes, 300000 becomes 74 pages, 303104 bytes.
std::size_t roundUp(std::size_t size) {
  const std::size_t page = vorn_platform::pageSize();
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
  void* memory = vorn_platform::mapPages(length);
  if (memory == nullptr) return false;
  data_ = static_cast<unsigned char*>(memory);
  size_ = size;
  mapped_ = length;
  return true;
}

// Keeps the block and its old bytes if `size` fits; otherwise allocate() drops them.
bool LargeBuffer::reuse(std::size_t size) {
  if (data_ != nullptr && size <= held()) {
    size_ = size;
    return true;
  }
  return allocate(size);
}

void LargeBuffer::shrink(std::size_t size) {
  if (size >= size_) return;
  size_ = size;
  // A heap block keeps its full length; only `size_` drops.
  if (mapped_ == 0) return;
  const std::size_t keep = roundUp(size == 0 ? 1 : size);
  // `mapped_` changes only if the tail is really gone, as release() must unmap exactly what
  // remains.
  if (keep < mapped_ && vorn_platform::unmapTail(data_, mapped_, keep)) mapped_ = keep;
}

void LargeBuffer::release() {
  if (data_ == nullptr) return;
  if (mapped_ == 0) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return;
  }
  vorn_platform::unmapPages(data_, mapped_);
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
