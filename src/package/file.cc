#include <list>
#include <memory>
#include <string>

#include "archive/prepared_command.h"
#include "dzip/dzip.h"
#include "package/item_list.h"
#include "platform/file_system.h"
#include "quillet/dirent.h"
#include "quillet/path.h"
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
  int level_ = kDefaultCompressionLevel;

  // Closed and empty, as after a close() that got past deleting the archive.
  void reset() {
    open_ = false;
    items_.clear();
    path_.clear();
    password_.clear();
    info_.reset();
    level_ = kDefaultCompressionLevel;
  }
};

File::File() : impl_(new Impl) {}

File::File(Create_tp /*tag*/, const Path& archive) : impl_(new Impl) {
  impl_->path_ = archive;
  impl_->open_ = true;
}

File::~File() {
  if (impl_->open_) close();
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

bool File::close() {
  Impl& state = *impl_;

  // The item list cannot carry a quotation mark: one inside a path would end
  // that item early and make the rest of the path read as other items (other
  // files packed in its place). Such a package is refused before anything
  // on disk is touched, and reset as after a failed write.
  if (!itemsCanBeListed(state.items_)) {
    state.reset();
    return false;
  }

  // A failed deletion changes nothing, so a later close() can try again. A
  // directory in the archive's place is refused, even an empty one; a link
  // there is removed, not what it points to.
  if (Dirent::exists(state.path_) && !vorn_platform::deleteFile(state.path_.text())) return false;

  // Private NUL-terminated copies that live until the writer returns.
  const std::string archiveName = state.path_.c_str();
  const std::string items = itemList(state.items_);
  const std::string password = state.password_;

  ArchiveCommand command;
  prepareAddItemsCommand(command, archiveName.c_str(), items.c_str());
  command.compressionLevel = state.level_;
  if (!password.empty()) {
    command.encrypt = 1;
    command.password = password.c_str();
  }

  bool result = dzip(&command) == 0;
  if (result && state.info_) result = state.info_->appendTo(state.path_);

  state.reset();
  return result;
}

}  // namespace vorn
}  // namespace nimbo_core_library
