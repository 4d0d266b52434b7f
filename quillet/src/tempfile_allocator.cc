#include "quillet/tempfile_allocator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "native_path.h"

namespace nimbo_core_library {

namespace {

constexpr int kAttempts = 64;

// Twelve characters from a 32-letter alphabet: 60 bits from the system's
// random source, so a name cannot be guessed ahead of time.
std::string randomName(std::random_device& random) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  std::string name = "quillet-";
  std::uniform_int_distribution<int> pick(0, 31);
  for (int i = 0; i < 12; ++i) name += kAlphabet[pick(random)];
  return name + ".tmp";
}

// Creates the file only if nothing exists there, private to its owner.
bool createExclusive(const std::filesystem::path& file) {
#if defined(_WIN32)
  const int fd = _wopen(file.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  _close(fd);
#else
  const int fd = ::open(file.c_str(),
                        O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  ::close(fd);
#endif
  return true;
}

}  // namespace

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
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path(error);
  if (error) return Path();
  std::random_device random;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::filesystem::path file = directory / randomName(random);
    if (createExclusive(file)) {
      impl_->handedOut.push_back(file);
      return Path(fromNative(file));
    }
    if (errno != EEXIST) break;
  }
  return Path();
}

}  // namespace nimbo_core_library
