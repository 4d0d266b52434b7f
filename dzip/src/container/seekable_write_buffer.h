// SeekableWriteBuffer: buffered writes to a file open for writing only, in
// which a seek back into bytes still held costs no system call. libzip
// writes each entry's local header, its data, then seeks back to rewrite the
// header and forward again: for small entries all of it stays in the buffer,
// where a stdio stream would write out its buffer at every seek.
#ifndef DZIP_SRC_CONTAINER_SEEKABLE_WRITE_BUFFER_H_
#define DZIP_SRC_CONTAINER_SEEKABLE_WRITE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace dzip_writer {

class SeekableWriteBuffer {
 public:
  // Writes go to `file`, new and not yet written to (unbuffered from now
  // on: this buffer takes the stream's place).
  void attach(std::FILE* file, std::size_t capacity);
  // After the stream was written to or moved directly: what is written
  // holds `position` bytes so far, and the stream stands there (the file
  // may hold more beyond, to be written over or cut off). REQUIRES:
  // nothing is held.
  void restartAt(std::uint64_t position);

  // False with errno set when the system refused a write or a seek.
  bool write(const void* data, std::size_t length);
  bool seek(std::int64_t offset, int whence);  // SEEK_SET, SEEK_CUR or SEEK_END
  std::uint64_t tell() const { return position_; }
  // The end of what was written, the furthest any write reached.
  std::uint64_t size() const { return end_; }
  bool flush();

 private:
  bool writeOut(const unsigned char* data, std::size_t length, std::uint64_t at);

  std::FILE* file_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::uint64_t start_ = 0;     // the file offset of buffer_[0]
  std::size_t held_ = 0;        // bytes in the buffer
  std::uint64_t position_ = 0;  // where the next write goes
  std::uint64_t end_ = 0;       // the file's size, once flushed
  std::uint64_t fileAt_ = 0;    // where the stream stands
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_SEEKABLE_WRITE_BUFFER_H_
