#include "items/name_clash.h"

#include "items/name_checks.h"

namespace dzip_writer {

namespace {

bool isDirectoryName(const std::string& name) { return !name.empty() && name.back() == '/'; }

}  // namespace

void FileDirectoryClashes::add(const std::string& name, const std::string& origin) {
  if (origins_.empty() || origins_.back() != origin) origins_.push_back(origin);
  const Noted noted{name, origins_.size() - 1};
  if (!isDirectoryName(name)) files_.emplace(name, noted);
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    directories_.emplace(name.substr(0, slash), noted);
}

bool FileDirectoryClashes::admits(const std::string& name, const std::string& origin,
                                  Failure& failure) const {
  const auto clash = [&](const Noted& other, const std::string& path) {
    // Entry names as messages show them (on Windows in the code page).
    return failure.set(DZIP_E_NAME_CLASH, "cannot store both " + entryInQuotes(other.name) + " (" +
                                              origins_[other.origin] + ") and " + entryInQuotes(name) + " (" +
                                              origin + "): " + entryInQuotes(path) +
                                              " would be both a file and a directory");
  };
  if (!isDirectoryName(name)) {
    const auto directory = directories_.find(name);
    if (directory != directories_.end()) return clash(directory->second, name);
  }
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const auto file = files_.find(name.substr(0, slash));
    if (file != files_.end()) return clash(file->second, file->first);
  }
  return true;
}

}  // namespace dzip_writer
