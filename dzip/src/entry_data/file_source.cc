#include "entry_data/file_source.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <system_error>

#include "entry_data/entry_reports.h"
#include "failure.h"
#include "items/entry_file.h"
#include "libzip_source_state.h"
#include "platform/error_text.h"

namespace dzip_writer {

namespace {

struct FileSource : LibzipSourceState {
  const Entry* entry = nullptr;
  std::string path;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  ReadProgress* progress = nullptr;
  std::FILE* file = nullptr;
  std::uint64_t read = 0;
  bool complete = false;  // every byte handed over, and no more in the file
  // Stored as it is at `place`: the first stat, before the local header,
  // is answered once `placed`.
  bool stored = false;
  EntryPlace place;
  bool placed = false;
};

zip_int64_t fail(FileSource& source, int zipError, int systemError, const std::string& why) {
  zip_error_set(&source.error, zipError, systemError);
  Failure failure;
  failure.cannotRead(source.path, why, isLackOfResources(systemError));
  source.progress->fail(failure);
  return -1;
}

// The same, with the reason for the errno value the failed call left.
zip_int64_t fail(FileSource& source, int zipError, int systemError) {
  zip_error_set(&source.error, zipError, systemError);
  Failure failure;
  failure.cannotRead(source.path, systemError, isLackOfResources(systemError));
  source.progress->fail(failure);
  return -1;
}

zip_int64_t readSome(FileSource& source, void* data, zip_uint64_t length) {
  const std::uint64_t left = source.size - source.read;
  if (left == 0) {
    // The size was fixed when the item was resolved; more bytes now mean the
    // file grew while being packed, and the entry would be cut short.
    char extra;
    if (std::fread(&extra, 1, 1, source.file) == 1)
      return fail(source, ZIP_ER_READ, 0, "the file grew while it was being packed");
    // Nor may it have been rewritten in place, which leaves its size as it was.
    std::string why;
    if (!unchangedSinceResolved(source.file, *source.entry, why)) return fail(source, ZIP_ER_READ, 0, why);
    ++source.progress->filesDone;
    source.complete = true;
    source.progress->report();
    return 0;
  }
  const std::size_t want = static_cast<std::size_t>(length < left ? length : left);
  const std::size_t got = std::fread(data, 1, want, source.file);
  if (got == 0) {
    if (std::ferror(source.file)) return fail(source, ZIP_ER_READ, vorn_platform::lastReadError());
    return fail(source, ZIP_ER_READ, 0, "the file shrank while it was being packed");
  }
  source.read += got;
  source.progress->bytesDone += got;
  source.progress->report();
  return static_cast<zip_int64_t>(got);
}

zip_int64_t answer(FileSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      if (source.stored &&
          !dataEndsClearOfZip64Limit(source.place, *source.entry, source.size, *source.progress)) {
        zip_error_set(&source.error, ZIP_ER_WRITE, 0);
        return -1;
      }
      std::string why;
      source.file = openEntryFile(*source.entry, why);
      // A file that could not be opened for want of descriptors or memory
      // is a lack of resources, as in the deflate jobs: the write is then
      // tried again with fewer workers.
      if (source.file == nullptr) {
        const int error = errno;
        return why.empty() ? fail(source, ZIP_ER_OPEN, error) : fail(source, ZIP_ER_OPEN, error, why);
      }
      source.read = 0;
      source.complete = false;
      if (source.progress->reports != nullptr) source.progress->reports->dataOpened(*source.entry);
      return 0;
    }
    case ZIP_SOURCE_READ:
      return readSome(source, data, length);
    case ZIP_SOURCE_CLOSE:
      if (source.file != nullptr) std::fclose(source.file);
      source.file = nullptr;
      if (source.complete && source.progress->reports != nullptr)
        source.progress->reports->dataWritten(*source.entry);
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = source.size;
      stat->mtime = source.mtime;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      if (source.stored && !source.placed) {
        source.placed = true;
        if (needsLocalZip64Field(source.place, source.size))
          stat->valid &= ~static_cast<zip_uint64_t>(ZIP_STAT_SIZE);
      }
      return 0;
    }
    case ZIP_SOURCE_FREE:
      if (source.file != nullptr) std::fclose(source.file);
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

FileSource* newFileState(const Entry& entry, ReadProgress& progress) {
  FileSource* source = new (std::nothrow) FileSource;
  if (source != nullptr) {
    source->entry = &entry;
    source->path = entry.source();
    source->size = entry.status.size;
    source->mtime = entry.status.modified;
    source->progress = &progress;
  }
  return source;
}

}  // namespace

zip_source_t* newFileSource(zip_t* archive, const Entry& entry, ReadProgress& progress) {
  return newStateSource(archive, guardedCallback<FileSource, answer>, newFileState(entry, progress));
}

zip_source_t* newStoredFileSource(const EntryPlace& place, const Entry& entry, ReadProgress& progress) {
  FileSource* source = newFileState(entry, progress);
  if (source != nullptr) {
    source->stored = true;
    source->place = place;
  }
  return newStateSource(place.archive, guardedCallback<FileSource, answer>, source);
}

}  // namespace dzip_writer
