#include "quillet/tempfile_allocator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/failure.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"
#include "platform/working_file.h"

namespace nimbo_core_library {

namespace {

// Every file handed out and not yet removed, in every allocator, so that a
// process stopped by a signal can remove them; created and removed under the
// lock, so none is missed and none made after the shutdown.
std::mutex liveFilesLock;
std::vector<std::string> liveFiles;
bool shutDown = false;

// The folder `file` is in, as `file` names it: its text before the separator
// that precedes its last component, "." where it has none, the root where
// that is all; the absolute folder where the text does not end with the
// last component ("dir/..", say).
std::string folderOf(const std::string& file) {
  std::string absolute, last;
  if (!vorn_platform::absolutePath(file, absolute, last) || last.empty()) return file;
  if (file == last) return ".";
  const std::string& text =
      file.size() > last.size() && file.compare(file.size() - last.size(), last.size(), last) == 0 ? file
                                                                                                   : absolute;
  std::string folder = text.substr(0, text.size() - last.size());  // still with its separator
  // Without it, unless it is the root ("/", "C:\\") or a drive ("C:").
  if (folder.size() > 1 && folder.back() != ':' && folder[folder.size() - 2] != ':') folder.pop_back();
  return folder;
}

// Why no file could be made beside `file`, in words that name its folder.
std::string cannotCreateBeside(const std::string& file, int error) {
  const std::string folder = folderOf(file);
  // Windows says "not found" where a file is in the folder's place, too.
  vorn_platform::FileStatus status;
  if (error == ENOTDIR ||
      (error == ENOENT && vorn_platform::statPath(folder, vorn_platform::FollowLink::kYes, status) &&
       status.kind != vorn_platform::FileKind::kDirectory))
    return "'" + folder + "' is not a folder";
  if (error == ENOENT) return "the folder '" + folder + "' does not exist";
  return "cannot create a file in the folder '" + folder + "': " + vorn_platform::errorText(error);
}

}  // namespace

struct TempfileAllocator::Impl {
  std::vector<std::string> handedOut;
  // The working files among them, each held while it is the allocator's.
  std::vector<std::unique_ptr<vorn_platform::WorkingFile>> working;
  // Why the last call failed; lastError() gives its text.
  vorn_platform::Failure lastFailure;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  std::lock_guard<std::mutex> guard(liveFilesLock);
  impl_->working.clear();  // removes each, and lets its hold go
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
  impl_->lastFailure = vorn_platform::Failure();
  // Absolute, so the name stays valid when the working directory changes
  // (and never begins with a quotation mark, whatever TMPDIR holds); an
  // 8-bit text as the other names (on Windows in the code page).
  std::string directory, origin;
  if (!vorn_platform::temporaryDirectory(directory, &origin)) {
    const int error = errno;
    impl_->lastFailure.fail("the temporary directory" + (directory.empty() ? "" : " '" + directory + "'") +
                            (origin.empty() ? " (the system's default)" : " named by " + origin) +
                            " cannot be used: " + vorn_platform::errorText(error));
    return Path();
  }
  std::lock_guard<std::mutex> guard(liveFilesLock);
  if (shutDown) {
    impl_->lastFailure.fail("the process is shutting down");
    return Path();
  }
  // "quillet-" and twelve random characters (60 bits, so a name cannot be
  // guessed ahead of time), created exclusively and private to its owner.
  const std::string file =
      vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "quillet-"), 12, ".tmp",
                                      vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (file.empty()) {
    const int saved = errno;
    impl_->lastFailure.fail("cannot create a file in '" + directory +
                            "': " + vorn_platform::errorText(saved));
    return Path();
  }
  impl_->handedOut.push_back(file);
  liveFiles.push_back(file);
  return Path(file);
}

Path TempfileAllocator::allocateBeside(const Path& file) {
  impl_->lastFailure = vorn_platform::Failure();
  std::lock_guard<std::mutex> guard(liveFilesLock);
  if (shutDown) {
    impl_->lastFailure.fail("the process is shutting down");
    return Path();
  }
  // Room in both lists first, so that a file once made is always listed.
  impl_->handedOut.reserve(impl_->handedOut.size() + 1);
  impl_->working.reserve(impl_->working.size() + 1);
  liveFiles.reserve(liveFiles.size() + 1);
  std::unique_ptr<vorn_platform::WorkingFile> working(new vorn_platform::WorkingFile);
  if (!working->create(file.text(), vorn_platform::NewFilePermissions::kDefault)) {
    impl_->lastFailure.fail(cannotCreateBeside(file.text(), errno));
    return Path();
  }
  const std::string name = working->path();
  impl_->handedOut.push_back(name);
  impl_->working.push_back(std::move(working));
  liveFiles.push_back(name);
  return Path(name);
}

bool TempfileAllocator::moveOver(const Path& handedOut, const Path& target) {
  impl_->lastFailure = vorn_platform::Failure();
  std::lock_guard<std::mutex> guard(liveFilesLock);
  std::vector<std::string>& mine = impl_->handedOut;
  const auto at = std::find(mine.begin(), mine.end(), handedOut.text());
  if (at == mine.end()) {
    impl_->lastFailure.fail("'" + handedOut.text() + "' is not a file this allocator made");
    return false;
  }
  if (shutDown) {
    impl_->lastFailure.fail("the process is shutting down");
    return false;
  }
  const auto held = std::find_if(impl_->working.begin(), impl_->working.end(),
                                 [&](const auto& working) { return working->path() == handedOut.text(); });
  const bool moved = held != impl_->working.end()
                         ? (*held)->moveOver(target.text())
                         : vorn_platform::replaceFile(handedOut.text(), target.text());
  if (!moved) {
    impl_->lastFailure.fail(vorn_platform::isInUse(errno)
                                ? vorn_platform::inUseText(target.text())
                                : "cannot rename '" + handedOut.text() + "' to '" + target.text() +
                                      "': " + vorn_platform::errorText(errno));
    return false;
  }
  if (held != impl_->working.end()) impl_->working.erase(held);
  const auto live = std::find(liveFiles.begin(), liveFiles.end(), handedOut.text());
  if (live != liveFiles.end()) liveFiles.erase(live);
  mine.erase(at);
  return true;
}

const std::string& TempfileAllocator::lastError() const { return impl_->lastFailure.reason; }

}  // namespace nimbo_core_library
