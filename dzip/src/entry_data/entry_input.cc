#include "entry_data/entry_input.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "failure.h"
#include "platform/file_stream.h"

namespace dzip_writer {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string systemReason() { return std::generic_category().message(errno); }

// Reads `length` bytes from where `file` stands; then, with `last`, checks
// that nothing follows.
bool readExactly(std::FILE* file, const Entry& entry, unsigned char* data, std::size_t length, bool last,
                 ReadProgress& progress, std::string& error) {
  std::size_t got = 0;
  while (got < length) {
    const std::size_t step = std::fread(data + got, 1, length - got, file);
    if (step == 0) break;
    got += step;
    progress.bytesDone += step;
  }
  if (std::ferror(file)) {
    error = cannotReadReason(entry.source, systemReason());
    return false;
  }
  if (got < length) {
    error = cannotReadReason(entry.source, "the file shrank while it was being packed");
    return false;
  }
  unsigned char extra;
  if (last && std::fread(&extra, 1, 1, file) == 1) {
    error = cannotReadReason(entry.source, "the file grew while it was being packed");
    return false;
  }
  return true;
}

}  // namespace

bool readEntryWhole(const Entry& entry, LargeBuffer& data, ReadProgress& progress, std::string& error) {
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(entry.source.c_str(), "rb"));
  if (!file) {
    error = cannotReadReason(entry.source, systemReason());
    return false;
  }
  if (!data.allocate(static_cast<std::size_t>(entry.size))) {
    error = "out of memory reading " + inQuotes(entry.source);
    return false;
  }
  // The whole file in one read where it fits: no stdio buffer in between.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return readExactly(file.get(), entry, data.data(), data.size(), true, progress, error);
}

EntryPieceReader::~EntryPieceReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EntryPieceReader::read(std::uint64_t offset, unsigned char* data, std::size_t length, bool last,
                            ReadProgress& progress, std::string& error) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!opened_) {
    opened_ = true;
    file_ = std::fopen(entry_.source.c_str(), "rb");
    if (file_ == nullptr) openError_ = cannotReadReason(entry_.source, systemReason());
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  if (file_ == nullptr) {
    error = openError_;
    return false;
  }
  if (position_ != offset &&
      vorn_platform::seekFile(file_, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
    error = cannotReadReason(entry_.source, systemReason());
    return false;
  }
  position_ = offset;
  const bool ok = readExactly(file_, entry_, data, length, last, progress, error);
  // After a failure or the end check, where the file stands is not known.
  position_ = ok && !last ? offset + length : ~std::uint64_t{0};
  return ok;
}

}  // namespace dzip_writer
