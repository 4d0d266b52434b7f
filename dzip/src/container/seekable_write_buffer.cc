/*
 * Keeps one contiguous window of the file in memory, starting at start_, and moves it only when a
 * write falls outside. seek() merely changes position_; the stream itself is moved in writeOut(),
 * and only if it stands elsewhere. Held bytes reach the file through flush(), so the caller must
 * call it before using or closing the stream directly.
 */
#include "container/seekable_write_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_stream.h"

namespace dzip_writer {

void SeekableWriteBuffer::attach(std::FILE* file, std::size_t capacity) {
  file_ = file;
  // This has to come before any other operation on the stream, as setvbuf() requires.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.resize(capacity);
  restartAt(0);
}

void SeekableWriteBuffer::restartAt(std::uint64_t position) {
  start_ = position_ = end_ = fileAt_ = position;
  held_ = 0;
}

bool SeekableWriteBuffer::writeOut(const unsigned char* data, std::size_t length, std::uint64_t at) {
  if (fileAt_ != at && vorn_platform::seekFile(file_, static_cast<std::int64_t>(at), SEEK_SET) != 0)
    return false;
  fileAt_ = at;
  if (std::fwrite(data, 1, length, file_) != length) return false;
  fileAt_ = at + length;
  return true;
}

bool SeekableWriteBuffer::flush() {
  if (held_ == 0) return true;
  const bool ok = writeOut(buffer_.data(), held_, start_);
  // The held bytes are given up even when writing them failed, so a later flush() does not retry
  // them.
  held_ = 0;
  start_ = position_;
  return ok;
}

bool SeekableWriteBuffer::write(const void* data, std::size_t length) {
  // A write may overlap or directly follow the held bytes but not leave a gap, which would send
  // out bytes nobody wrote.
  const bool inside =
      position_ >= start_ && position_ <= start_ + held_ && position_ - start_ + length <= buffer_.size();
  if (!inside) {
    if (!flush()) return false;
    // Needed although flush() moves the start too: with nothing held it returns early.
    start_ = position_;
  }
  if (length > buffer_.size()) {  // larger than the buffer: straight out
    if (!writeOut(static_cast<const unsigned char*>(data), length, position_)) return false;
    position_ += length;
    start_ = position_;
  } else {
    const std::size_t at = static_cast<std::size_t>(position_ - start_);
    std::memcpy(buffer_.data() + at, data, length);
    // Rewriting a 30-byte header at the start of 50 held bytes leaves 50 held, so the data after
    // it survives.
    held_ = std::max(held_, at + length);
    position_ += length;
  }
  end_ = std::max(end_, position_);
  return true;
}

bool SeekableWriteBuffer::seek(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<std::int64_t>(position_);
  else if (whence == SEEK_END)
    base = static_cast<std::int64_t>(end_);
  else if (whence != SEEK_SET)
    return errno = EINVAL, false;
  if (base + offset < 0) return errno = EINVAL, false;
  position_ = static_cast<std::uint64_t>(base + offset);
  return true;
}

}  // namespace dzip_writer
