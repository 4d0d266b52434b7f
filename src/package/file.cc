#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "archive/prepared_command.h"
#include "dzip/dzip.h"
#include "manifest/manifest_add.h"
#include "manifest/manifest_text.h"
#include "package/item_list.h"
#include "package/package_progress.h"
#include "package/refusals.h"
#include "platform/error_text.h"
#include "platform/failure.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/open_file.h"
#include "platform/printable_text.h"
#include "platform/working_file.h"
#include "quillet/dirent.h"
#include "quillet/path.h"
#include "quillet/tempfile_allocator.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {

const char* const File::OutputPath_ = "\"%p\"";

namespace {

// Empties the file at `path`, keeping the file itself; one that is gone (a
// tool stopped meanwhile removed it) is not made again. False with errno set.
bool emptyFile(const std::string& path) {
  std::FILE* file = vorn_platform::openFile(path, "r+b");
  if (file == nullptr) return false;
  const bool emptied = vorn_platform::resizeFile(file, 0);
  const int error = errno;
  if (std::fclose(file) != 0 || !emptied) {
    if (!emptied) errno = error;
    return false;
  }
  return true;
}

}  // namespace

struct File::Impl {
  Path path_;
  bool open_ = false;
  std::list<Path> items_;
  std::string password_;
  std::unique_ptr<Info> info_;
  std::string lastError_;
  std::string displayName_;  // "": the path
  int level_ = DZIP_DEFAULT_LEVEL;
  bool keepPaths_ = false;
  unsigned threads_ = 0;
  std::function<bool(const Progress&)> progress_;

  // Open and empty at `path`, with every setting at its default.
  void start(const Path& path) {
    reset();
    path_ = path;
    open_ = true;
  }

  // Closed and empty, as after a close() that got past deleting the archive.
  // The last error is kept: it tells what that close() met.
  void reset() {
    open_ = false;
    items_.clear();
    path_.clear();
    password_.clear();
    displayName_.clear();
    info_.reset();
    level_ = DZIP_DEFAULT_LEVEL;
    keepPaths_ = false;
    threads_ = 0;
    progress_ = nullptr;
  }

  // The package as messages name it.
  const std::string& shownName() const { return displayName_.empty() ? path_.text() : displayName_; }

  // Records why close() failed, as one line naming the package, and
  // returns false. Every outside text in `reason` (a path, a name, the
  // writer's reason) is already escaped (vorn_platform::printableText()), so
  // the line shows on a terminal as it is.
  bool fail(const std::string& reason) {
    lastError_ = path_.empty() ? reason : vorn_platform::printableText(shownName()) + ": " + reason;
    return false;
  }
};

File::File() : impl_(new Impl) {}

File::File(Create_tp /*tag*/, const Path& archive) : impl_(new Impl) { impl_->start(archive); }

File::~File() {
  if (!impl_->open_) return;
  // A destructor must not throw: an exception here would end the process.
  // Whatever close() throws (out of memory, say), the package is dropped.
  try {
    close();
  } catch (...) {
  }
}

void File::create(const Path& archive) { impl_->start(archive); }

bool File::insert(const Path& file) {
  impl_->items_.push_back(file);
  return true;
}

void File::password(const std::string& text) { impl_->password_ = text; }

void File::compressionLevel(int level) { impl_->level_ = level; }

void File::keepPaths(bool keep) { impl_->keepPaths_ = keep; }

void File::displayName(const std::string& name) { impl_->displayName_ = name; }

void File::threads(unsigned count) { impl_->threads_ = count; }

void File::progress(std::function<bool(const Progress&)> report) { impl_->progress_ = std::move(report); }

File::Info& File::info() {
  if (!impl_->info_) impl_->info_.reset(new Info);
  return *impl_->info_;
}

const std::string& File::lastError() const { return impl_->lastError_; }

bool File::close() {
  Impl& state = *impl_;
  // Why close() failed, the first failure kept; its text becomes lastError().
  vorn_platform::Failure failure;

  // Up to the deletion of the old archive, a failure returns at once and
  // changes nothing, on disk or in the package, so the caller can mend the
  // package and close it again. Whatever may run out of memory is done here
  // too, so that an exception cannot cost the old archive either.
  std::string reason =
      whyNotWritable(state.items_, state.password_, state.level_, state.keepPaths_, state.info_ != nullptr);
  if (!reason.empty()) return state.fail(reason);
  // Nor can "info.dat" carry an entry whose line would read back as others.
  if (state.info_ && !state.info_->storable(reason)) return state.fail(reason);

  // Private NUL-terminated copies that live until the writer returns.
  const std::string items = itemList(state.items_);
  const std::string password = state.password_;

  // The manifest's temporary file is tried now, written and removed, so
  // that a temporary directory that is missing, unwritable or full costs
  // nothing. It is made for good only once the package is written: a
  // temporary directory inside a packed tree would otherwise have it packed
  // too. The allocators remove their files when close() returns.
  const auto writeManifest = [&state, &failure](TempfileAllocator& allocator, Path& file) {
    file = allocator.allocate();
    if (file.empty())
      return failure.fail("cannot create the manifest's temporary file: " +
                          vorn_platform::printableText(allocator.lastError()));
    std::string why;  // Info's own edge: a reason out-parameter
    return state.info_->writeTo(file, why) || failure.fail(why);
  };
  TempfileAllocator allocator;
  if (state.info_) {
    TempfileAllocator trial;
    Path trialFile;
    if (!writeManifest(trial, trialFile)) return state.fail(failure.reason);
  }

  // The package is made in a working file beside its path, empty to begin
  // with, which the writer adds the items and then the manifest to; only
  // the complete package is renamed into place. So the path never holds a
  // package without its manifest, even when the process is killed, and a
  // folder that is missing or cannot be written to is found before
  // anything is deleted. A caller that builds the package in a working
  // file of its own, one it holds (vorn-pack does), has it written there
  // and no second one made: the file holds no package anyone keeps, and is
  // emptied rather than deleted, so that it keeps its name and its hold.
  // (With no path there is nothing to work beside, and the writer gives its
  // own reason.)
  const bool callersWorkingFile =
      !state.path_.empty() && vorn_platform::isHeldWorkingFile(state.path_.text());
  Path working;
  if (!state.path_.empty() && !callersWorkingFile) {
    working = allocator.allocateBeside(state.path_);
    if (working.empty()) return state.fail(vorn_platform::printableText(allocator.lastError()));
  }
  const std::string archiveName = working.empty() ? state.path_.text() : working.text();

  // A directory in the archive's place is refused, even an empty one; a link
  // there is removed, not what it points to.
  if (callersWorkingFile) {
    if (!emptyFile(state.path_.text())) {
      const int error = errno;
      return state.fail(std::string("cannot empty the working file: ") + std::strerror(error));
    }
  } else if (Dirent::exists(state.path_) && !vorn_platform::deleteFile(state.path_.text())) {
    const int error = errno;
    if (vorn_platform::isInUse(error)) return state.fail(vorn_platform::inUseText(state.path_.text()));
    return state.fail(std::string("cannot delete the old archive: ") + std::strerror(error));
  }

  ArchiveCommand command;
  prepareAddItemsCommand(command, archiveName.c_str(), items.c_str());
  command.compressionLevel = state.level_;
  command.keepPaths = state.keepPaths_ ? 1 : 0;
  if (!password.empty()) {
    command.encrypt = 1;
    command.password = password.c_str();
  }
  // One progress for the package: its items, then its manifest, each a
  // writer's call with the package's threads. The writer names the package
  // as the caller knows it, not by the working file it writes.
  const std::string shownName = state.shownName();
  PackageProgress progress(state.progress_, state.info_ != nullptr,
                           state.info_ ? manifestTextSize(state.info_->entries_) : 0);
  bool result = runArchiveCommand(command, progress.itemsCall(state.threads_, shownName), failure);
  if (result && state.info_) {
    Path manifestFile;
    result =
        writeManifest(allocator, manifestFile) &&
        addManifest(archiveName, manifestFile, progress.manifestCall(state.threads_, shownName), failure);
  }
  // The end is told before the package takes its place, so that it can
  // still be cancelled.
  if (result) result = !progress.cancelled() && progress.finish();
  // A cancel is what happened: whatever failed then came of it.
  if (progress.cancelled())
    failure = vorn_platform::Failure(vorn_platform::Failure::kFailed,
                                     "the package was cancelled by its progress function");
  if (result && !working.empty() && !allocator.moveOver(working, state.path_))
    result = failure.fail("cannot move the package into place: " +
                          vorn_platform::printableText(allocator.lastError()));

  if (result)
    state.lastError_.clear();
  else
    state.fail(failure.reason);
  state.reset();
  progress.rethrow();
  return result;
}

}  // namespace vorn
}  // namespace nimbo_core_library
