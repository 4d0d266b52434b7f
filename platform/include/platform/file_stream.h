// Streams of files over 2 GiB on 32-bit systems, their sizes, and copying
// between them in the kernel.
#ifndef VORN_PLATFORM_FILE_STREAM_H_
#define VORN_PLATFORM_FILE_STREAM_H_

#include <cstdint>
#include <cstdio>

namespace vorn_platform {

// fseek() with a 64-bit offset: returns 0, or -1 with errno set.
int seekFile(std::FILE* stream, std::int64_t offset, int whence);

// Copies the first `length` bytes of `from` to the start of `to`, inside the
// kernel where the system offers it (Linux's copy_file_range(), a reflink on
// file systems that share extents). Both streams must stand at their start,
// with nothing read from `from`. Returns how many bytes were copied, 0 where
// the system or the file system has no such copy, which may be fewer than
// `length`: the caller copies the rest by hand. After a copy both streams
// stand just past the bytes copied; -1 with errno set when they could not be
// put there.
std::int64_t copyFileStart(std::FILE* from, std::FILE* to, std::uint64_t length);

// Cuts or extends the file `stream` writes to, at the system's level, to
// `size` bytes; whatever the stream still buffers must have been flushed.
// The stream's position does not move. False with errno set.
bool resizeFile(std::FILE* stream, std::uint64_t size);

// Makes `stream` (standard output, say) pass bytes as they are: on Windows
// it leaves text mode, which would turn LF into CR LF; elsewhere streams
// are binary already. False with errno set when it cannot.
bool makeBinary(std::FILE* stream);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_STREAM_H_
