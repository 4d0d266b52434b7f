// The entry names of an archive as two independent readers list them.
#ifndef VORN_TESTS_SUPPORT_ENTRY_NAMES_H_
#define VORN_TESTS_SUPPORT_ENTRY_NAMES_H_

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

// The entry names of `archive` as bsdtar lists them (-tf) and as Python's
// zipfile reads them (which also checks every unencrypted entry's CRC);
// each must open the archive, and they must agree. ASCII names: zipfile's
// listing escapes others.
inline std::set<std::string> entryNamesReadBack(const std::string& archive) {
  const CommandResult bsdtar = runCommand(bsdtarProgram() + " -tf " + shellQuoted(archive));
  EXPECT_EQ(bsdtar.status, 0) << bsdtar.output;
  const CommandResult zipfile = listWithZipfile(archive);
  EXPECT_EQ(zipfile.status, 0) << zipfile.output;
  std::set<std::string> listed, read;
  std::istringstream bsdtarLines(bsdtar.output);
  for (std::string line; std::getline(bsdtarLines, line);) listed.insert(line);
  std::istringstream zipfileLines(zipfile.output);
  for (std::string line; std::getline(zipfileLines, line);) read.insert(line.substr(0, line.find('\t')));
  EXPECT_EQ(listed, read) << archive << ": bsdtar and zipfile disagree";
  return read;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_ENTRY_NAMES_H_
