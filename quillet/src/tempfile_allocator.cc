#include "quillet/tempfile_allocator.h"

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/temporary_directory.h"
#include "platform/unique_file.h"

namespace nimbo_core_library {

struct TempfileAllocator::Impl {
  std::vector<std::string> handedOut;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  for (const std::string& file : impl_->handedOut) vorn_platform::deleteFile(file);
}

Path TempfileAllocator::allocate() {
  std::string directory;
  if (!vorn_platform::temporaryDirectory(directory)) return Path();
  // "quillet-" and twelve random characters (60 bits, so a name cannot be
  // guessed ahead of time), created exclusively and private to its owner.
  const std::string file =
      vorn_platform::createUniqueFile(vorn_platform::childPath(directory, "quillet-"), 12, ".tmp",
                                      vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (file.empty()) return Path();
  impl_->handedOut.push_back(file);
  return Path(file);
}

}  // namespace nimbo_core_library
