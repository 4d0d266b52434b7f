#include "quillet/tempfile_allocator.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"

namespace nimbo_core_library {

namespace {

// Every file handed out and not yet removed, in every allocator, so that a
// process stopped by a signal can remove them; created and removed under the
// lock, so none is missed and none made after the shutdown.
std::mutex liveFilesLock;
std::vector<std::string> liveFiles;
bool shutDown = false;

}  // namespace

struct TempfileAllocator::Impl {
  std::vector<std::string> handedOut;
  std::string lastError;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  std::lock_guard<std::mutex> guard(liveFilesLock);
  for (const std::string& file : impl_->handedOut) {
    vorn_platform::deleteFile(file);
    const auto at = std::find(liveFiles.begin(), liveFiles.end(), file);
    if (at != liveFiles.end()) liveFiles.erase(at);
  }
}

void TempfileAllocator::removeAllForShutdown() {
  std::lock_guard<std::mutex> guard(liveFilesLock);
  shutDown = true;
  for (const std::string& file : liveFiles) vorn_platform::deleteFile(file);
  liveFiles.clear();
}

Path TempfileAllocator::allocate() {
  impl_->lastError.clear();
  // Absolute, so the name stays valid when the working directory changes
  // (and never begins with a quotation mark, whatever TMPDIR holds); an
  // 8-bit text as the other names (on Windows in the code page).
  std::string directory;
  if (!vorn_platform::temporaryDirectory(directory)) {
    impl_->lastError = "the temporary directory cannot be used: " + vorn_platform::errorText(errno);
    return Path();
  }
  std::lock_guard<std::mutex> guard(liveFilesLock);
  if (shutDown) {
    impl_->lastError = "the process is shutting down";
    return Path();
  }
  // "quillet-" and twelve random characters (60 bits, so a name cannot be
  // guessed ahead of time), created exclusively and private to its owner.
  const std::string file =
      vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "quillet-"), 12, ".tmp",
                                      vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (file.empty()) {
    const int saved = errno;
    impl_->lastError = "cannot create a file in '" + directory + "': " + vorn_platform::errorText(saved);
    return Path();
  }
  impl_->handedOut.push_back(file);
  liveFiles.push_back(file);
  return Path(file);
}

const std::string& TempfileAllocator::lastError() const { return impl_->lastError; }

}  // namespace nimbo_core_library
