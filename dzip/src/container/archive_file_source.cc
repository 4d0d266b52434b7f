#include "container/archive_file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "container/beside_file.h"
#include "container/empty_archive.h"
#include "container/name_flag_watch.h"
#include "container/seekable_write_buffer.h"
#include "libzip_source_state.h"
#include "platform/file_status.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/open_file.h"

namespace dzip_writer {

namespace {

constexpr std::size_t kReadBuffer = 64 << 10;
constexpr std::size_t kWriteBuffer = 1 << 20;

// The most of an archive's end (its central directory) that a write in
// place keeps in memory to put back; an archive with more is copied.
constexpr std::uint64_t kMostFormerEnd = 64u << 20;

struct ArchiveFile : LibzipSourceState {
  std::string path;
  bool intoWorkingFile = false;
  std::FILE* in = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::FILE* out = nullptr;
  BesideFile working;  // what `out` writes to, unless `inPlace`
  SeekableWriteBuffer written;
  NameFlagWatch names;  // no name that is not UTF-8 flagged as UTF-8
  // Writing into the archive itself past its first `kept` bytes, over
  // `formerEnd`, the bytes that followed them, put back on a rollback.
  bool inPlace = false;
  std::uint64_t kept = 0;
  std::string formerEnd;
};

zip_int64_t fail(ArchiveFile& file, int zipError, int systemError = errno) {
  zip_error_set(&file.error, zipError, systemError);
  return -1;
}

zip_int64_t stat(ArchiveFile& file, void* data, zip_uint64_t length) {
  zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &file.error);
  if (st == nullptr) return -1;
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(file.path, vorn_platform::FollowLink::kYes, status))
    return fail(file, ZIP_ER_READ);  // ENOENT: a new archive
  zip_stat_init(st);
  st->size = status.size;
  st->mtime = static_cast<std::time_t>(status.modified);  // as libzip takes it
  st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
  file.size = st->size;
  return sizeof *st;
}

void closeOutput(ArchiveFile& file) {
  if (file.out != nullptr) std::fclose(file.out);
  file.out = nullptr;
}

zip_int64_t beginWrite(ArchiveFile& file) {
  file.out = file.working.create(file.path);
  if (file.out == nullptr) return fail(file, ZIP_ER_TMPOPEN);
  file.written.attach(file.out, kWriteBuffer);
  // An existing archive keeps its permissions.
  vorn_platform::keepPermissions(file.path, file.out);
  return 0;
}

// Copies the first `length` bytes of the archive into the new file, in the
// kernel where it can (a reflink on file systems that share extents).
bool copyPrefix(ArchiveFile& file, std::uint64_t length) {
  std::FILE* from = vorn_platform::openFile(file.path, "rb");
  if (from == nullptr) return false;
  const std::int64_t inKernel = vorn_platform::copyFileStart(from, file.out, length);
  if (inKernel < 0) {
    std::fclose(from);
    return false;
  }
  std::uint64_t copied = static_cast<std::uint64_t>(inKernel);  // what is left is copied by hand
  std::vector<char> buffer(kWriteBuffer);
  while (copied < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - copied));
    const std::size_t got = std::fread(buffer.data(), 1, want, from);
    if (got == 0 || std::fwrite(buffer.data(), 1, got, file.out) != got) break;
    copied += got;
  }
  std::fclose(from);
  if (copied != length || vorn_platform::seekFile(file.out, static_cast<std::int64_t>(length), SEEK_SET) != 0)
    return false;
  file.written.restartAt(length);
  return true;
}

// Starts a write into the archive itself after its first `length` bytes,
// reading what follows them (the central directory and the end record)
// into memory first. False, with nothing changed, where that cannot be
// done (the file cannot be opened for update, or its end is too long, or
// the working files were shut down): the caller then copies the archive as
// usual.
bool beginInPlace(ArchiveFile& file, std::uint64_t length) {
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(file.path, vorn_platform::FollowLink::kYes, status) || status.size < length ||
      status.size - length > kMostFormerEnd)
    return false;
  std::FILE* out = nullptr;
  if (!unlessShutDown([&] { return (out = vorn_platform::openFile(file.path, "r+b")) != nullptr; }))
    return false;
  file.written.attach(out, kWriteBuffer);  // before any other use of the stream
  std::string formerEnd(static_cast<std::size_t>(status.size - length), '\0');
  if (vorn_platform::seekFile(out, static_cast<std::int64_t>(length), SEEK_SET) != 0 ||
      std::fread(&formerEnd[0], 1, formerEnd.size(), out) != formerEnd.size() ||
      vorn_platform::seekFile(out, static_cast<std::int64_t>(length), SEEK_SET) != 0) {
    std::fclose(out);
    return false;
  }
  file.out = out;
  file.written.restartAt(length);
  file.formerEnd.swap(formerEnd);
  file.kept = length;
  file.inPlace = true;
  return true;
}

// Ends a write in place: the archive is closed and what it held past
// `kept` is forgotten. False when the close failed.
bool endInPlace(ArchiveFile& file) {
  const bool closed = file.out == nullptr || std::fclose(file.out) == 0;
  file.out = nullptr;
  file.inPlace = false;
  std::string().swap(file.formerEnd);
  return closed;
}

// Ends a write in place that is not committed: the bytes written over are
// put back and the archive gets its former size, so it is as it was. False
// when that fails too: the archive is then torn, for its owner to remove.
bool restoreInPlace(ArchiveFile& file) {
  const bool restored =
      file.out != nullptr &&
      vorn_platform::seekFile(file.out, static_cast<std::int64_t>(file.kept), SEEK_SET) == 0 &&
      std::fwrite(file.formerEnd.data(), 1, file.formerEnd.size(), file.out) == file.formerEnd.size() &&
      vorn_platform::resizeFile(file.out, file.kept + file.formerEnd.size());
  return endInPlace(file) && restored;
}

// Completes a write in place: the archive is cut to what was written (an
// archive that grew is not cut). Once the working files are shut down, it
// is restored instead.
zip_int64_t commitInPlace(ArchiveFile& file) {
  bool done = file.written.flush();
  if (done)
    done = unlessShutDown([&] {
      return vorn_platform::resizeFile(file.out, file.written.size()) && std::fflush(file.out) == 0;
    });
  if (!done) {
    const int saved = errno;
    restoreInPlace(file);
    return fail(file, ZIP_ER_WRITE, saved);
  }
  if (!endInPlace(file)) return fail(file, ZIP_ER_WRITE);
  return 0;
}

zip_int64_t commitWrite(ArchiveFile& file) {
  if (file.inPlace) return commitInPlace(file);
  const bool flushed = file.written.flush() && std::fflush(file.out) == 0;
  const bool closed = std::fclose(file.out) == 0;
  file.out = nullptr;
  if (!flushed || !closed) {
    const int saved = errno;
    file.working.discard();
    return fail(file, ZIP_ER_WRITE, saved);
  }
  // The owner's working file, or an archive with nothing in it, needs none
  // of the care a rename over a document gets.
  const bool nothingToKeep = file.intoWorkingFile || file.size <= DZIP_EMPTY_ARCHIVE_SIZE;
  if (!file.working.replace(file.path, nothingToKeep)) return fail(file, ZIP_ER_RENAME);
  return 0;
}

zip_int64_t answer(ArchiveFile& file, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_ACCEPT_EMPTY:
      // An empty file is not an archive, but for a working file, which
      // holds none yet.
      return file.intoWorkingFile ? 1 : 0;
    case ZIP_SOURCE_STAT:
      return stat(file, data, length);
    case ZIP_SOURCE_OPEN:
      file.in = vorn_platform::openFile(file.path, "rb");
      if (file.in == nullptr) return fail(file, ZIP_ER_OPEN);
      std::setvbuf(file.in, nullptr, _IOFBF, kReadBuffer);
      file.offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Written in place, the archive holds its former bytes only up to
      // `kept`. libzip reads nothing past them when it only adds entries;
      // a read there would take new bytes for old ones.
      if (file.inPlace && file.offset + length > file.kept) {
        if (file.offset >= file.kept) return fail(file, ZIP_ER_INTERNAL, 0);
        length = file.kept - file.offset;
      }
      const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(length), file.in);
      if (got == 0 && std::ferror(file.in)) return fail(file, ZIP_ER_READ);
      file.offset += got;
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to =
          zip_source_seek_compute_offset(file.offset, file.size, data, length, &file.error);
      if (to < 0) return -1;
      if (vorn_platform::seekFile(file.in, to, SEEK_SET) != 0) return fail(file, ZIP_ER_SEEK);
      file.offset = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(file.offset);
    case ZIP_SOURCE_CLOSE:
      if (file.in != nullptr) std::fclose(file.in);
      file.in = nullptr;
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      // A working file is written where it stands, from its start.
      if (file.intoWorkingFile && beginInPlace(file, 0)) return 0;
      return beginWrite(file);
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
      // A working file is written in place: the entries it holds stay
      // where they are, and only what follows them is written.
      // Where it cannot be, it is copied (once the working files are shut
      // down, that fails too).
      if (file.intoWorkingFile && beginInPlace(file, length)) return 0;
      if (beginWrite(file) != 0) return -1;
      if (!copyPrefix(file, length)) {
        const int saved = errno;
        closeOutput(file);
        file.working.discard();
        return fail(file, ZIP_ER_WRITE, saved);
      }
      return 0;
    case ZIP_SOURCE_WRITE: {
      const std::uint64_t position = file.written.tell();
      unsigned char flags[2];
      const std::int64_t flagsAt =
          file.names.flagsToCorrect(data, static_cast<std::size_t>(length), position, flags);
      if (flagsAt >= 0 && !(file.written.seek(flagsAt, SEEK_SET) && file.written.write(flags, sizeof flags) &&
                            file.written.seek(static_cast<std::int64_t>(position), SEEK_SET)))
        return fail(file, ZIP_ER_WRITE);
      if (!file.written.write(data, static_cast<std::size_t>(length))) return fail(file, ZIP_ER_WRITE);
      return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &file.error);
      if (args == nullptr) return -1;
      if (!file.written.seek(args->offset, args->whence)) return fail(file, ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(file.written.tell());
    case ZIP_SOURCE_COMMIT_WRITE:
      return commitWrite(file);
    case ZIP_SOURCE_ROLLBACK_WRITE:
      if (file.inPlace) return restoreInPlace(file) ? 0 : fail(file, ZIP_ER_WRITE);
      closeOutput(file);
      file.working.discard();
      return 0;
    case ZIP_SOURCE_REMOVE:
      if (!vorn_platform::deleteFile(file.path)) return fail(file, ZIP_ER_REMOVE);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file.error, data, length);
    case ZIP_SOURCE_FREE:
      if (file.in != nullptr) std::fclose(file.in);
      if (file.inPlace) restoreInPlace(file);
      closeOutput(file);
      file.working.discard();
      delete &file;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
          ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
          ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY,
          ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&file.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* newArchiveFileSource(const std::string& path, bool intoWorkingFile, zip_error_t* error) {
  ArchiveFile* file = new (std::nothrow) ArchiveFile;
  if (file == nullptr) {
    zip_error_set(error, ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  file->path = path;
  file->intoWorkingFile = intoWorkingFile;
  zip_source_t* source = zip_source_function_create(guardedCallback<ArchiveFile, answer>, file, error);
  if (source == nullptr) delete file;
  return source;
}

}  // namespace dzip_writer
