#include "quillet/tempfile_allocator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "native_path.h"
#include "platform/unique_file.h"

namespace nimbo_core_library {

namespace {

// Every file handed out and not yet removed, in every allocator, so that a
// process stopped by a signal can remove them; created and removed under the
// lock, so none is missed and none made after the shutdown.
std::mutex liveFilesLock;
std::vector<std::filesystem::path> liveFiles;
bool shutDown = false;

}  // namespace

struct TempfileAllocator::Impl {
  std::vector<std::filesystem::path> handedOut;
  std::string lastError;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  std::lock_guard<std::mutex> guard(liveFilesLock);
  for (const std::filesystem::path& file : impl_->handedOut) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const auto at = std::find(liveFiles.begin(), liveFiles.end(), file);
    if (at != liveFiles.end()) liveFiles.erase(at);
  }
}

void TempfileAllocator::removeAllForShutdown() {
  std::lock_guard<std::mutex> guard(liveFilesLock);
  shutDown = true;
  for (const std::filesystem::path& file : liveFiles) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  liveFiles.clear();
}

Path TempfileAllocator::allocate() {
  impl_->lastError.clear();
  std::error_code error;
  // Absolute, so the name stays valid when the working directory changes
  // (and never begins with a quotation mark, whatever TMPDIR holds).
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) {
    impl_->lastError = "the temporary directory cannot be used: " + error.message();
    return Path();
  }
  const std::filesystem::path absolute = std::filesystem::absolute(directory, error);
  if (error) {
    impl_->lastError =
        "the temporary directory '" + fromNative(directory) + "' cannot be used: " + error.message();
    return Path();
  }
  std::lock_guard<std::mutex> guard(liveFilesLock);
  if (shutDown) {
    impl_->lastError = "the process is shutting down";
    return Path();
  }
  // "quillet-" and twelve random characters (60 bits, so a name cannot be
  // guessed ahead of time), created exclusively and private to its owner.
  const std::string file = vorn_platform::createUniqueFile(
      fromNative(absolute / "quillet-"), 12, ".tmp", vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (file.empty()) {
    const int saved = errno;
    impl_->lastError = "cannot create a file in '" + fromNative(absolute) + "': " + std::strerror(saved);
    return Path();
  }
  impl_->handedOut.push_back(toNative(file));
  liveFiles.push_back(impl_->handedOut.back());
  return Path(file);
}

const std::string& TempfileAllocator::lastError() const { return impl_->lastError; }

}  // namespace nimbo_core_library
