// Extracting archives with bsdtar -x and Info-ZIP unzip, as an installer
// would, and what the extracted tree then holds as find(1) sees it: through
// programs, so that times past 2038 read right in a 32-bit build too.
#ifndef VORN_TESTS_SUPPORT_EXTRACTED_TREE_H_
#define VORN_TESTS_SUPPORT_EXTRACTED_TREE_H_

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

enum class Extractor { kBsdtar, kUnzip };

inline const char* nameOf(Extractor extractor) {
  return extractor == Extractor::kBsdtar ? "bsdtar" : "unzip";
}

// Extracts `archive` into the new directory `directory` with the umask 000,
// so that every mode comes out as the archive stores it; `environment` goes
// before the program (a TZ=... for instance).
inline CommandResult extractWith(Extractor extractor, const std::string& archive,
                                 const std::string& directory, const std::string& environment = "") {
  const std::string program =
      extractor == Extractor::kBsdtar
          ? bsdtarProgram() + " -xf " + shellQuoted(archive) + " -C " + shellQuoted(directory)
          : unzipProgram() + " -qo " + shellQuoted(archive) + " -d " + shellQuoted(directory);
  return runCommand("mkdir " + shellQuoted(directory) + " && umask 000 && " + environment + " " + program);
}

struct ExtractedEntry {
  char type = '?';         // 'f' regular file, 'd' directory, 'l' symbolic link, as find's %y
  unsigned mode = 0;       // permission bits (set-user-ID and the like included)
  long long mtime = 0;     // whole seconds since 1970
  std::string linkTarget;  // of a link
};

// Everything under `directory`, by its path relative to it.
inline std::map<std::string, ExtractedEntry> listExtracted(const std::string& directory) {
  const CommandResult found = runCommand("cd " + shellQuoted(directory) +
                                         " && find . -mindepth 1 -printf '%P\\t%y\\t%m\\t%T@\\t%l\\n'");
  std::map<std::string, ExtractedEntry> entries;
  std::istringstream lines(found.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string path, type, mode, mtime;
    ExtractedEntry entry;
    std::getline(fields, path, '\t');
    std::getline(fields, type, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, mtime, '\t');
    std::getline(fields, entry.linkTarget);
    entry.type = type.empty() ? '?' : type[0];
    entry.mode = static_cast<unsigned>(std::strtoul(mode.c_str(), nullptr, 8));
    entry.mtime = std::strtoll(mtime.c_str(), nullptr, 10);  // the whole seconds before the point
    entries[path] = entry;
  }
  return entries;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_EXTRACTED_TREE_H_
