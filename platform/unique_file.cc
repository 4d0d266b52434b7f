#include "platform/unique_file.h"

#include <cerrno>
#include <random>

#include "new_file.h"

namespace vorn_platform {

namespace {

constexpr int kAttempts = 64;

// 32 letters, five bits each, and no two that differ only in case, for file
// systems that ignore case.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

}  // namespace

std::string createUniqueFile(const std::string& prefix, int randomCharacters, const std::string& suffix,
                             NewFilePermissions permissions, std::FILE** stream) {
  // The system's random source, so a name cannot be guessed ahead of time.
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < randomCharacters; ++i) name += kAlphabet[pick(random)];
    name += suffix;
    if (detail::createNewFile(name, permissions, stream)) return name;
    if (errno != EEXIST) break;
  }
  return "";
}

}  // namespace vorn_platform
