#include "quillet/tempfile_allocator.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "native_path.h"
#include "platform/unique_file.h"

namespace nimbo_core_library {

struct TempfileAllocator::Impl {
  std::vector<std::filesystem::path> handedOut;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  for (const std::filesystem::path& file : impl_->handedOut) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

Path TempfileAllocator::allocate() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return Path();
  // "quillet-" and twelve random characters (60 bits, so a name cannot be
  // guessed ahead of time), created exclusively and private to its owner.
  const std::string file = vorn_platform::createUniqueFile(
      fromNative(directory / "quillet-"), 12, ".tmp", vorn_platform::NewFilePermissions::kOwnerOnly, nullptr);
  if (file.empty()) return Path();
  impl_->handedOut.push_back(toNative(file));
  return Path(file);
}

}  // namespace nimbo_core_library
