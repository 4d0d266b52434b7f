// The independent readers the tests check archives with (7z, bsdtar,
// python3, Info-ZIP unzip), as the build found them, ready to start a
// /bin/sh command line; and how such a command line starts a program of
// this build.
#ifndef VORN_TESTS_SUPPORT_READER_PROGRAMS_H_
#define VORN_TESTS_SUPPORT_READER_PROGRAMS_H_

#include <string>

#include "support/run_command.h"

// The paths come from the vorn_test_support target, which has CMake find
// each program once for the whole build.
#if !defined(VORN_SEVEN_ZIP) || !defined(VORN_BSDTAR) || !defined(VORN_PYTHON3) || !defined(VORN_UNZIP)
#error "the reader paths come from linking vorn_test_support in a Linux build"
#endif

namespace vorn_testing {

inline std::string sevenZipProgram() { return shellQuoted(VORN_SEVEN_ZIP); }
inline std::string bsdtarProgram() { return shellQuoted(VORN_BSDTAR); }
inline std::string python3Program() { return shellQuoted(VORN_PYTHON3); }
inline std::string unzipProgram() { return shellQuoted(VORN_UNZIP); }

// The command that starts `program`, a program of this build, from /bin/sh:
// the program itself, or in the Windows build `wine PROGRAM`.
inline std::string programCommand(const std::string& program) {
#if defined(VORN_WINE)
  return shellQuoted(VORN_WINE) + " " + shellQuoted(program);
#else
  return shellQuoted(program);
#endif
}

// What a program of this build wrote to a text stream, with the line ends
// as POSIX writes them (a Windows program's text streams write CR LF).
inline std::string programOutput(std::string text) {
#if defined(_WIN32)
  for (std::string::size_type at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
#endif
  return text;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_READER_PROGRAMS_H_
