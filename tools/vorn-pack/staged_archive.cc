#include "staged_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive_start.h"
#include "platform/error_text.h"
#include "platform/file_status.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/open_file.h"
#include "platform/printable_text.h"
#include "zip_documents.h"

namespace vorn_pack {

namespace {

namespace fs = std::filesystem;

// What is there instead of a regular file, for messages.
const char* kindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// The ZIP archive in `file` that starts `start` bytes in, opened by
// libzip; null with `error` set. The file goes with the archive
// (zip_discard()), or is closed here when none opens.
zip_t* openArchive(std::FILE* file, std::uint64_t start, zip_error_t& error) {
  zip_source_t* source = zip_source_filep_create(file, start, -1, &error);
  if (source == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) zip_source_free(source);
  return archive;  // zip_discard() frees the source too
}

// Whether libzip reads the regular file at `path`, `size` bytes long, as a
// ZIP archive; false with errno set (0 when it reads but is none).
// `document` gets what ZIP-based document it looks like
// (zipBasedDocument()), or what holds the archive (zipHolder()) when bytes
// come before its first entry, or null. Such an archive is read where it
// stands, its offsets adjusted (zip -A) or counted from its own start.
bool holdsZipArchive(const std::string& path, std::uint64_t size, const char*& document) {
  document = nullptr;
  // Opened here, so the name means what it means to every other file call
  // of the tool.
  std::FILE* file = vorn_platform::openFile(path, "rb");
  if (file == nullptr) return false;
  unsigned char head[8];
  const std::size_t headLength = std::fread(head, 1, sizeof head, file);
  std::uint64_t start = 0;
  const bool prefixed = !startsWithZipEntry(head, headLength);
  if (prefixed && !archiveStartAfterPrefix(file, size, start)) start = 0;
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = openArchive(file, start, error);
  const int systemError = zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0;
  zip_error_fini(&error);
  if (archive == nullptr) {
    errno = systemError;
    return false;
  }
  document = prefixed ? zipHolder(head, headLength) : zipBasedDocument(archive);
  zip_discard(archive);
  return true;
}

}  // namespace

bool mayReplace(const std::string& target, bool force, Failure& error) {
  // Examined by its name in the platform's form (wide on Windows).
  vorn_platform::FileStatus status;
  if (!vorn_platform::statPath(target, vorn_platform::FollowLink::kYes, status)) {
    if (vorn_platform::nothingThere(errno)) return true;
    error.fail(vorn_platform::printableText(target) + ": " + vorn_platform::errorText(errno));
    return false;
  }
  if (status.kind == vorn_platform::FileKind::kDirectory) {
    error.fail(vorn_platform::printableText(target) + ": is a directory");
    return false;
  }
  if (status.kind != vorn_platform::FileKind::kRegularFile) {
    // Only POSIX has devices, FIFOs and sockets by name, and there the
    // bytes of the name are what std::filesystem takes.
    std::error_code ignored;
    error.fail(vorn_platform::printableText(target) + ": is " + kindOf(fs::status(target, ignored).type()) +
               ", not a ZIP archive, and is left as it is");
    return false;
  }
  const char* document = nullptr;
  if (holdsZipArchive(target, status.size, document)) {
    if (document == nullptr || force) return true;
    error.fail(vorn_platform::printableText(target) + ": looks like " + document +
               ", not a package, and is left as it is (--force replaces it)");
    return false;
  }
  if (vorn_platform::isInUse(errno))
    error.fail(vorn_platform::inUseText(target));
  else if (errno != 0)
    error.fail(vorn_platform::printableText(target) +
               ": cannot be read to tell whether it is a ZIP archive (" + vorn_platform::errorText(errno) +
               "), and is left as it is");
  else
    error.fail(vorn_platform::printableText(target) + ": is not a ZIP archive, and is left as it is");
  return false;
}

StagedArchive::StagedArchive(const std::string& target, bool force)
    : target_(target), force_(force), usualMode_(vorn_platform::makeNewFilesPrivate()) {
  // Reserves the name with an empty working file private to its owner,
  // held while this run uses it, which the package is then written into.
  std::lock_guard<std::mutex> guard(aliveLock());
  if (file_.create(target, vorn_platform::NewFilePermissions::kOwnerOnly))
    alive_ = this;
  else
    reserveErrno_ = errno;
}

StagedArchive::~StagedArchive() {
  std::lock_guard<std::mutex> guard(aliveLock());
  if (alive_ == this) alive_ = nullptr;
  file_.remove();  // unless committed, when there is none
}

StagedArchive* StagedArchive::alive_ = nullptr;

std::mutex& StagedArchive::aliveLock() {
  static std::mutex* const lock = new std::mutex;  // never destroyed: a stop may come at the end
  return *lock;
}

void StagedArchive::removeForStop() {
  std::lock_guard<std::mutex> guard(aliveLock());
  if (alive_ != nullptr) alive_->file_.removeForStop();
}

bool StagedArchive::reserved(Failure& error) const {
  if (!file_.path().empty()) return true;
  error.fail(vorn_platform::printableText(target_) +
             ": cannot create a file beside it: " + vorn_platform::errorText(reserveErrno_));
  return false;
}

bool StagedArchive::replaceTarget() {
  std::lock_guard<std::mutex> guard(aliveLock());
  return file_.moveOver(target_);
}

bool StagedArchive::commit(Failure& error) {
  if (!mayReplace(target_, force_, error)) return false;
  vorn_platform::FileStatus status;
  const bool replacing = vorn_platform::statPath(target_, vorn_platform::FollowLink::kYes, status);
  if (!(replacing ? vorn_platform::keepAccess(target_, path())
                  : vorn_platform::setPermissions(path(), usualMode_)) ||
      !replaceTarget()) {
    error.fail(vorn_platform::isInUse(errno)
                   ? vorn_platform::inUseText(target_)
                   : vorn_platform::printableText(target_) + ": " + vorn_platform::errorText(errno));
    return false;
  }
  return true;
}

bool StagedArchive::sendTo(std::FILE* out, const std::string& outName, Failure& error) {
  const std::string staged = path();
  std::FILE* in = vorn_platform::openFile(staged, "rb");
  if (in == nullptr) {
    error.fail(vorn_platform::printableText(staged) + ": " + vorn_platform::errorText(errno));
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(aliveLock());
    file_.remove();  // gone, where the system lets an open file go: nothing for the destructor
  }
  if (!vorn_platform::makeBinary(out)) {
    std::fclose(in);
    error.fail(outName + ": " + vorn_platform::errorText(errno));
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool sent = true;
  int problem = 0;
  for (std::size_t got; sent && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    if (std::fwrite(buffer.data(), 1, got, out) != got) sent = false, problem = errno;
  const bool readFailed = std::ferror(in) != 0;
  if (readFailed) problem = errno;
  std::fclose(in);
  if (sent && std::fflush(out) != 0) sent = false, problem = errno;
  if (readFailed) {
    error.fail(vorn_platform::printableText(staged) + ": " + vorn_platform::errorText(problem));
    return false;
  }
  if (!sent) {
    error.fail(outName + ": cannot write the package: " + vorn_platform::errorText(problem));
    return false;
  }
  return true;
}

}  // namespace vorn_pack
