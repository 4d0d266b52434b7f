#include "case_clashes.h"

#include "platform/entry_names.h"
#include "platform/printable_text.h"

namespace vorn_pack {

namespace {

// The length stays the same, so note() can compare equally long prefixes of two names.
std::string folded(std::string path) {
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return path;
}

// The entry `name` as a message names it.
std::string quotedEntry(const std::string& name) {
  return vorn_platform::quoted(vorn_platform::entryNameForMessage(name));
}

}  // namespace

std::string CaseClashes::note(const std::string& name) {
  // The name itself without a directory's '/', and every directory above.
  const bool file = name.empty() || name.back() != '/';
  const std::string whole = file ? name : name.substr(0, name.size() - 1);
  std::string warning;
  std::size_t end = whole.find('/');
  for (;; end = whole.find('/', end + 1)) {
    const std::string path = whole.substr(0, end);
    const std::string key = folded(path);
    const bool isFile = file && end == std::string::npos;
    const auto noted = seen_.emplace(key, Noted{name, isFile});
    const Noted& other = noted.first->second;
    // Two directories of one name but for case are one directory there,
    // and lose nothing.
    if (!noted.second && (isFile || other.file) && warning.empty() && warned_.count(key) == 0 &&
        other.name.compare(0, path.size(), path) != 0) {
      warned_.insert(key);
      warning = "vorn-pack: warning: " + quotedEntry(other.name) + " and " + quotedEntry(name) +
                " differ only in case; Windows and macOS unpack them as one\n";
    }
    if (end == std::string::npos) break;
  }
  return warning;
}

}  // namespace vorn_pack
