#include "platform/unique_file.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <new>
#include <random>
#include <system_error>

#include "new_file.h"

namespace vorn_platform {

namespace {

constexpr int kAttempts = 64;

// 32 letters, five bits each, and no two that differ only in case, for file
// systems that ignore case.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

// `path`, its last component cut short where that and `added` more bytes
// would not fit in one name of its directory. The cut keeps the component's
// start, so the name stays recognisable, and splits no character.
std::string fitted(const std::string& path, std::size_t added) {
  const std::size_t start = detail::nameStart(path);
  const std::size_t limit = detail::longestName(path.substr(0, start));
  if (path.size() - start + added <= limit) return path;
  const std::size_t keep = limit > added ? limit - added : 0;
  return path.substr(0, detail::characterBoundary(path, start, start + keep));
}

}  // namespace

std::string createUniqueFile(const std::string& prefix, int randomCharacters, const std::string& suffix,
                             NewFilePermissions permissions, std::FILE** stream) {
  return detail::createUnderUniqueName(prefix, randomCharacters, suffix, [&](const std::string& name) {
    return detail::createNewFile(name, permissions, stream);
  });
}

namespace detail {

std::string createUnderUniqueName(const std::string& prefix, int randomCharacters, const std::string& suffix,
                                  const std::function<bool(const std::string&)>& create) {
  try {
    // The system's random source, so a name cannot be guessed ahead of time.
    // Where it is a device, opening it may fail for want of descriptors.
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      std::string name = prefix;
      for (int i = 0; i < randomCharacters; ++i) name += kAlphabet[pick(random)];
      name += suffix;
      if (create(name)) return name;
      if (errno != EEXIST) break;
    }
  } catch (const std::system_error& error) {
    errno = error.code().category() == std::generic_category() ? error.code().value() : EIO;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  } catch (const std::exception&) {  // no random source at all
    errno = EIO;
  }
  return "";
}

std::string besidePrefix(const std::string& file, const std::string& marker, int randomCharacters,
                         const std::string& suffix) {
  return fitted(file, marker.size() + static_cast<std::size_t>(randomCharacters) + suffix.size()) + marker;
}

}  // namespace detail

}  // namespace vorn_platform
