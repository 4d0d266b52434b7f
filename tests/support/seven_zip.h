// Testing an archive with 7-Zip: `7z t` reads every entry, decrypting and
// decompressing it, and checks its CRC and sizes.
#ifndef VORN_TESTS_SUPPORT_SEVEN_ZIP_H_
#define VORN_TESTS_SUPPORT_SEVEN_ZIP_H_

#include <string>

#include "support/reader_programs.h"
#include "support/run_command.h"

namespace vorn_testing {

// Runs `7z t` on `archive`, with `password` given as -p; an empty password
// gives no -p at all. Status 0 means every entry tested clean.
inline CommandResult testWith7z(const std::string& archive, const std::string& password = "") {
  const std::string option = password.empty() ? "" : " -p" + shellQuoted(password);
  return runCommand(sevenZipProgram() + " t" + option + " " + shellQuoted(archive));
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_SEVEN_ZIP_H_
