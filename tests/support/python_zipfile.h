// Reading archives back with Python's zipfile, an independent reader.
#ifndef VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_
#define VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

// Runs the Python `script` with the archive, and `arguments` (quoted
// already) after it, as its arguments.
inline CommandResult runZipfileScript(const char* script, const std::string& archive,
                                      const std::string& arguments = std::string()) {
  return runCommand(python3Program() + " -c " + shellQuoted(script) + " " + shellQuoted(archive) +
                    (arguments.empty() ? "" : " " + arguments));
}

// One line per entry: name (raw bytes as latin-1 when not flagged UTF-8,
// escaped), then flag bits, compression type, size and modification time,
// tab-separated; "ERROR ..." when the archive does not open or test clean.
inline CommandResult listWithZipfile(const std::string& archive) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip() if not any(i.flag_bits & 1 for i in z.infolist()) else None\n"
      "if bad: print('ERROR', bad); sys.exit(1)\n"
      "for i in z.infolist():\n"
      "  n = i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode('latin-1')\n"
      "  print('%s\\t%d\\t%d\\t%d\\t%04d-%02d-%02d %02d:%02d' % ((ascii(n)[1:-1], i.flag_bits, "
      "i.compress_type, i.file_size) + i.date_time[:5]))\n";
  return runZipfileScript(kScript, archive);
}

// The bytes of one entry, read by Python's zipfile (unencrypted entries).
inline CommandResult readWithZipfile(const std::string& archive, const std::string& entry) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n";
  return runZipfileScript(kScript, archive, shellQuoted(entry));
}

// What Python's zipfile reads of one entry besides its data.
struct ZipfileAttributes {
  int system = -1;          // "version made by" system: 0 MS-DOS, 3 Unix
  unsigned mode = 0;        // external attributes >> 16: Unix file type and permissions
  unsigned dos = 0;         // external attributes & 0xff: MS-DOS attributes
  std::string dosTime;      // the MS-DOS fields, "YYYY-MM-DD HH:MM:SS"
  std::string centralTime;  // the extended timestamp (0x5455) in seconds, "-" when absent
  std::string localTime;    // the same in the entry's local header
};

// Every entry's attributes by name, read with Python's zipfile (the extended
// timestamp of the local header from the header itself); empty when the
// archive does not open.
inline std::map<std::string, ZipfileAttributes> attributesWithZipfile(const std::string& archive) {
  static const char kScript[] =
      "import struct, sys, zipfile\n"
      "def ut(extra):\n"
      "  while len(extra) >= 4:\n"
      "    kind, size = struct.unpack('<HH', extra[:4])\n"
      "    if kind == 0x5455 and size >= 5 and extra[4] & 1: return str(struct.unpack('<I', extra[5:9])[0])\n"
      "    extra = extra[4 + size:]\n"
      "  return '-'\n"
      "f = open(sys.argv[1], 'rb')\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  f.seek(i.header_offset)\n"
      "  h = f.read(30)\n"
      "  n, e = struct.unpack('<HH', h[26:30])\n"
      "  f.seek(n, 1)\n"
      "  local = ut(f.read(e))\n"
      "  print('%s\\t%d\\t%o\\t%x\\t%04d-%02d-%02d %02d:%02d:%02d\\t%s\\t%s' % ((i.filename,\n"
      "    i.create_system, i.external_attr >> 16, i.external_attr & 0xff) + i.date_time + (ut(i.extra), "
      "local)))\n";
  const CommandResult listed = runZipfileScript(kScript, archive);
  std::map<std::string, ZipfileAttributes> entries;
  if (listed.status != 0) return entries;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, system, mode, dos;
    ZipfileAttributes attributes;
    std::getline(fields, name, '\t');
    std::getline(fields, system, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, dos, '\t');
    std::getline(fields, attributes.dosTime, '\t');
    std::getline(fields, attributes.centralTime, '\t');
    std::getline(fields, attributes.localTime, '\t');
    attributes.system = std::atoi(system.c_str());
    attributes.mode = static_cast<unsigned>(std::strtoul(mode.c_str(), nullptr, 8));
    attributes.dos = static_cast<unsigned>(std::strtoul(dos.c_str(), nullptr, 16));
    entries[name] = attributes;
  }
  return entries;
}

// Where an archive's entries lie, as Python's zipfile reads them from the
// central directory: for tests that put entries at given offsets.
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
  const CommandResult listed = runZipfileScript(kScript, archive);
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

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_
