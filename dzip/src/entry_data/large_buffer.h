// LargeBuffer: a byte buffer for whole files, taken straight from the
// operating system and given back to it when released. Buffers of several
// megabytes allocated on one thread and freed on another would otherwise
// stay in the C library's per-thread heaps and keep the process's resident
// memory far above what is in use.
#ifndef DZIP_SRC_ENTRY_DATA_LARGE_BUFFER_H_
#define DZIP_SRC_ENTRY_DATA_LARGE_BUFFER_H_

#include <cstddef>

namespace dzip_writer {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  LargeBuffer(LargeBuffer&& other) noexcept { swap(other); }
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    release();
    swap(other);
    return *this;
  }
  ~LargeBuffer() { release(); }

  // Replaces the contents with `size` uninitialised bytes; false when the
  // memory could not be had.
  bool allocate(std::size_t size);
  // Makes the contents `size` bytes, undefined, in the memory held when it
  // has room for them (no new pages to fault in), in fresh memory otherwise;
  // false when that could not be had.
  bool reuse(std::size_t size);
  // Keeps the first `size` bytes and gives the rest back where it can.
  void shrink(std::size_t size);
  // Keeps the first `size` bytes and all the memory held, for the buffer to
  // be used again (reuse()) once its contents are done with.
  void truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }
  void release();

  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Bytes held.
  std::size_t held() const { return mapped_ != 0 ? mapped_ : size_; }

 private:
  void swap(LargeBuffer& other) noexcept;

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // 0 with data_ set: a small buffer from the heap
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_LARGE_BUFFER_H_
