#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "archive/prepared_command.h"
#include "manifest/manifest_text.h"
#include "package/item_list.h"
#include "platform/file_system.h"
#include "quillet/dirent.h"
#include "quillet/path.h"
#include "quillet/tempfile_allocator.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {

const char* const File::OutputPath_ = "\"%p\"";

// The writer's default level, which the manifest add always uses.
constexpr int kDefaultCompressionLevel = 5;

struct File::Impl {
  Path path_;
  bool open_ = false;
  std::list<Path> items_;
  std::string password_;
  std::unique_ptr<Info> info_;
  std::string lastError_;
  int level_ = kDefaultCompressionLevel;

  // Closed and empty, as after a close() that got past deleting the archive.
  // The last error is kept: it tells what that close() met.
  void reset() {
    open_ = false;
    items_.clear();
    path_.clear();
    password_.clear();
    info_.reset();
    level_ = kDefaultCompressionLevel;
  }

  // Records why close() failed, as one line naming the package file, and
  // returns false.
  bool fail(const std::string& reason) {
    lastError_ = path_.empty() ? reason : path_.text() + ": " + reason;
    for (char& c : lastError_)
      if (c == '\r' || c == '\n') c = ' ';
    return false;
  }
};

File::File() : impl_(new Impl) {}

File::File(Create_tp /*tag*/, const Path& archive) : impl_(new Impl) {
  impl_->path_ = archive;
  impl_->open_ = true;
}

File::~File() {
  if (!impl_->open_) return;
  // A destructor must not throw: an exception here would end the process.
  // Whatever close() throws (out of memory, say), the package is dropped.
  try {
    close();
  } catch (...) {
  }
}

void File::create(const Path& archive) {
  impl_->path_ = archive;
  impl_->open_ = true;
  impl_->items_.clear();
  impl_->password_.clear();
  impl_->info_.reset();
  impl_->level_ = kDefaultCompressionLevel;
}

bool File::insert(const Path& file) {
  impl_->items_.push_back(file);
  return true;
}

void File::password(const std::string& text) { impl_->password_ = text; }

void File::compressionLevel(int level) { impl_->level_ = level; }

File::Info& File::info() {
  if (!impl_->info_) impl_->info_.reset(new Info);
  return *impl_->info_;
}

const std::string& File::lastError() const { return impl_->lastError_; }

bool File::close() {
  Impl& state = *impl_;
  std::string reason;

  // Up to the deletion of the old archive, a failure returns at once and
  // changes nothing, on disk or in the package, so the caller can mend the
  // package and close it again. Whatever may run out of memory is done here
  // too, so that an exception cannot cost the old archive either.

  // The item list cannot carry a quotation mark: one inside a path would end
  // that item early and make the rest of the path read as other items
  // (other files packed in its place).
  if (const Path* item = firstUnlistableItem(state.items_))
    return state.fail("cannot pack '" + printable(item->text()) +
                      "': a file name holding a quotation mark cannot be packed");
  // Nor can "info.dat" carry an entry whose line would read back as others.
  if (state.info_ && !state.info_->storable(reason)) return state.fail(reason);

  // Private NUL-terminated copies that live until the writer returns.
  const std::string archiveName = state.path_.c_str();
  const std::string items = itemList(state.items_);
  const std::string password = state.password_;

  // The manifest's temporary file is tried now, written and removed, so
  // that a temporary directory that is missing or unwritable costs nothing.
  // It is made for good only once the package is written: a temporary
  // directory inside a packed tree would otherwise have it packed too.
  const auto writeManifest = [&state, &reason](TempfileAllocator& allocator, Path& file) {
    file = allocator.allocate();
    if (file.empty()) {
      reason = "cannot create the manifest's temporary file: " + allocator.lastError();
      return false;
    }
    return state.info_->writeTo(file, reason);
  };
  if (state.info_) {
    TempfileAllocator trial;
    Path trialFile;
    if (!writeManifest(trial, trialFile)) return state.fail(reason);
  }

  // A directory in the archive's place is refused, even an empty one; a link
  // there is removed, not what it points to.
  if (Dirent::exists(state.path_) && !vorn_platform::deleteFile(state.path_.text())) {
    const int error = errno;
    return state.fail(std::string("cannot delete the old archive: ") + std::strerror(error));
  }

  ArchiveCommand command;
  prepareAddItemsCommand(command, archiveName.c_str(), items.c_str());
  command.compressionLevel = state.level_;
  if (!password.empty()) {
    command.encrypt = 1;
    command.password = password.c_str();
  }
  bool result = runArchiveCommand(command, reason);
  if (result && state.info_) {
    // The allocator removes the file once it is added.
    TempfileAllocator allocator;
    Path manifestFile;
    result = writeManifest(allocator, manifestFile) && Info::appendTo(state.path_, manifestFile, reason);
  }

  if (result)
    state.lastError_.clear();
  else
    state.fail(reason);
  state.reset();
  return result;
}

}  // namespace vorn
}  // namespace nimbo_core_library
