#include "entry_data/entry_input.h"

#include <cerrno>

#include "failure.h"
#include "items/entry_file.h"
#include "platform/error_text.h"
#include "platform/file_stream.h"
#include "platform/listed_file.h"

namespace dzip_writer {

namespace {

// Opens the entry's file unbuffered: it is read in big reads, with no stdio
// buffer in between. Null with `failure` set.
std::FILE* openUnbuffered(const Entry& entry, Failure& failure) {
  std::string why;
  std::FILE* file = openEntryFile(entry, why);
  if (file == nullptr) {
    const int error = errno;
    if (why.empty())
      failure.cannotRead(entry.source(), error, isLackOfResources(error));
    else
      failure.cannotRead(entry.source(), why, isLackOfResources(error));
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

// Reads `length` bytes from where `file` stands; then, with `last`, checks
// that nothing follows.
bool readExactly(std::FILE* file, const Entry& entry, unsigned char* data, std::size_t length, bool last,
                 ReadProgress* progress, Failure& failure) {
  std::size_t got = 0;
  while (got < length) {
    const std::size_t step = std::fread(data + got, 1, length - got, file);
    if (step == 0) break;
    got += step;
    if (progress != nullptr) progress->bytesDone += step;
  }
  if (std::ferror(file)) return failure.cannotRead(entry.source(), vorn_platform::lastReadError());
  if (got < length) return failure.cannotRead(entry.source(), "the file shrank while it was being packed");
  unsigned char extra;
  if (last && std::fread(&extra, 1, 1, file) == 1)
    return failure.cannotRead(entry.source(), "the file grew while it was being packed");
  // Checked after every read: a piece read while the file is rewritten in
  // place is followed by a check that sees the new stamp.
  std::string why;
  if (!unchangedSinceResolved(file, entry, why)) return failure.cannotRead(entry.source(), why);
  return true;
}

}  // namespace

bool readEntryWhole(const Entry& entry, LargeBuffer& data, ReadProgress& progress, Failure& failure) {
  // Opened, looked at, read and looked at again in as few system calls as
  // there are steps: a byte of room past the listed size shows, in the
  // same read, a file that grew.
  const auto size = static_cast<std::size_t>(entry.status.size);
  if (!data.allocate(size + 1))
    return failure.set(DZIP_E_ITEM, "out of memory reading " + quoted(entry.source()), true);
  std::size_t got = 0;
  vorn_platform::FileStatus now;
  switch (readEntryFile(entry, data.data(), size + 1, size, got, now)) {
    case vorn_platform::ListedFileOpen::kOpened:
      break;
    case vorn_platform::ListedFileOpen::kReplaced:
      return failure.cannotRead(entry.source(), "it was replaced after it was listed");
    case vorn_platform::ListedFileOpen::kFailed: {
      const int error = errno;
      return failure.cannotRead(entry.source(), error, isLackOfResources(error));
    }
  }
  progress.bytesDone += got < size ? got : size;
  data.shrink(size);
  if (got < size) return failure.cannotRead(entry.source(), "the file shrank while it was being packed");
  if (got > size) return failure.cannotRead(entry.source(), "the file grew while it was being packed");
  std::string why;
  if (!unchangedSinceResolved(now, entry, why)) return failure.cannotRead(entry.source(), why);
  return true;
}

EntryPieceReader::~EntryPieceReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EntryPieceReader::read(std::uint64_t offset, unsigned char* data, std::size_t length, bool last,
                            ReadProgress* progress, Failure& failure) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!opened_) {
    opened_ = true;
    file_ = openUnbuffered(entry_, openFailure_);
  }
  if (file_ == nullptr) {
    failure = openFailure_;
    return false;
  }
  if (position_ != offset &&
      vorn_platform::seekFile(file_, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
    return failure.cannotRead(entry_.source(), errno);
  }
  position_ = offset;
  const bool ok = readExactly(file_, entry_, data, length, last, progress, failure);
  // After a failure or the end check, where the file stands is not known.
  position_ = ok && !last ? offset + length : ~std::uint64_t{0};
  return ok;
}

}  // namespace dzip_writer
