#include "container/beside_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dzip_writer {

std::FILE* createBeside(const std::string& path, std::string& temporary) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, 35);
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string suffix = ".dzip-";
    for (int i = 0; i < 6; ++i) suffix += kAlphabet[pick(random)];
    temporary = path + suffix + ".part";
#if defined(_WIN32)
    const int fd = _open(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) return _fdopen(fd, "wb");
#else
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return ::fdopen(fd, "wb");
#endif
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool replaceWith(const std::string& temporary, const std::string& path) {
#if defined(_WIN32)
  return MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
}

}  // namespace dzip_writer
