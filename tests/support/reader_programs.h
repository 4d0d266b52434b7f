// The independent readers the tests check archives with (7z, bsdtar,
// python3, Info-ZIP unzip), as the build found them, ready to start a
// /bin/sh command line.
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

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_READER_PROGRAMS_H_
