// Reading archives back with Python's zipfile, an independent reader.
#ifndef VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_
#define VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_

#include <string>

#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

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
  return runCommand(python3Program() + " -c " + shellQuoted(kScript) + " " + shellQuoted(archive));
}

// The bytes of one entry, read by Python's zipfile (unencrypted entries).
inline CommandResult readWithZipfile(const std::string& archive, const std::string& entry) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n";
  return runCommand(python3Program() + " -c " + shellQuoted(kScript) + " " + shellQuoted(archive) + " " +
                    shellQuoted(entry));
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_PYTHON_ZIPFILE_H_
