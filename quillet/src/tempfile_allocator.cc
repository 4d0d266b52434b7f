#include "quillet/tempfile_allocator.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "native_path.h"
#include "platform/unique_file.h"

namespace nimbo_core_library {

struct TempfileAllocator::Impl {
  std::vector<std::filesystem::path> handedOut;
  std::string lastError;
};

TempfileAllocator::TempfileAllocator() : impl_(new Impl) {}

TempfileAllocator::~TempfileAllocator() {
  for (const std::filesystem::path& file : impl_->handedOut) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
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
  return Path(file);
}

const std::string& TempfileAllocator::lastError() const { return impl_->lastError; }

}  // namespace nimbo_core_library
