// Where an archive's entries lie, as Python's zipfile reads them from the
// central directory, and how long a local header is, from its own length
// fields: for tests that put entries at given offsets.
#ifndef VORN_TESTS_SUPPORT_ZIP_LAYOUT_H_
#define VORN_TESTS_SUPPORT_ZIP_LAYOUT_H_

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

struct LaidOutEntry {
  std::string name;
  std::uint64_t offset = 0;  // of its local header
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
};

struct ZipLayout {
  int status = -1;     // Python's: 0 when the archive opened
  std::string output;  // its output, for messages
  std::uint64_t centralDirectory = 0;
  std::vector<LaidOutEntry> entries;  // in the central directory's order
};

inline ZipLayout layoutWithZipfile(const std::string& archive) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.start_dir)\n"
      "for i in z.infolist(): print(i.header_offset, i.compress_size, i.file_size, i.filename)\n";
  const CommandResult listed =
      runCommand(python3Program() + " -c " + shellQuoted(kScript) + " " + shellQuoted(archive));
  ZipLayout layout;
  layout.status = listed.status;
  layout.output = listed.output;
  if (listed.status != 0) return layout;
  std::istringstream lines(listed.output);
  lines >> layout.centralDirectory;
  LaidOutEntry entry;
  while (lines >> entry.offset >> entry.compressedSize >> entry.size &&
         std::getline(lines >> std::ws, entry.name))
    layout.entries.push_back(entry);
  return layout;
}

// The length of the local header at `offset`: its 30 fixed bytes, the name
// and the extra fields, as its own length fields give them; 0 when it
// cannot be read.
inline std::uint64_t localHeaderLength(const std::string& archive, std::uint64_t offset) {
  std::ifstream in(archive, std::ios::binary);
  unsigned char header[30];
  if (!in.seekg(static_cast<std::streamoff>(offset)) ||
      !in.read(reinterpret_cast<char*>(header), sizeof header))
    return 0;
  return 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_ZIP_LAYOUT_H_
