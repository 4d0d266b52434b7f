// errorText(): the reason a person reads for an errno value, and on Windows
// the reason a name cannot be converted, which no C library words.
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "platform/open_file.h"
#include "platform_test_fixture.h"
#include "support/held_file.h"
#include "support/posix_only.h"
#if defined(_WIN32)
#include "windows/errno_from_last_error.h"
#endif

namespace {

TEST(ErrorTextTest, ReasonsAreTheCLibrarysWordsAndAnUnconvertibleNameSaysSo) {
  EXPECT_EQ(vorn_platform::errorText(ENOENT), "No such file or directory");
  EXPECT_EQ(vorn_platform::errorText(EACCES), "Permission denied");
#if defined(_WIN32)
  EXPECT_EQ(vorn_platform::errorText(EILSEQ).rfind("the name cannot be converted between code page ", 0), 0u)
      << vorn_platform::errorText(EILSEQ);
#else
  EXPECT_EQ(vorn_platform::errorText(EILSEQ), "Invalid or incomplete multibyte or wide character");
#endif
}

// A file another program holds is said to be in use, naming it (escaped as
// every name in a message is); only Windows has such files.
TEST(ErrorTextTest, AFileInUseIsNamedAndOnlyWindowsSaysSo) {
  EXPECT_EQ(vorn_platform::inUseText("a\x1b.txt"), "'a\\x1b.txt' is in use by another program");
  EXPECT_EQ(vorn_platform::isInUse(EBUSY), vorn_testing::kWindowsProgram);
  for (const int error : {0, ENOENT, EACCES, EPERM, ETXTBSY, ENOSPC})
    EXPECT_FALSE(vorn_platform::isInUse(error)) << error;
}

}  // namespace

namespace vorn_platform_testing {

#if defined(_WIN32)
// Another program's hold, as the platform calls meet it: a file open and
// shared with no one cannot be opened, removed or replaced, and each says
// EBUSY, which isInUse(). A read of bytes another program has locked says
// so too (Wine locks nothing against reads: the C library's and Windows'
// codes for it are set here).
TEST_F(PlatformTest, AFileAnotherProgramHoldsIsInUse) {
  const std::string held = dir_.path("held.txt"), other = dir_.path("other.txt");
  std::ofstream(held, std::ios::binary) << "held";
  std::ofstream(other, std::ios::binary) << "other";
  {
    vorn_testing::HeldFile hold(held);
    ASSERT_TRUE(hold.held());
    errno = 0;
    EXPECT_EQ(vorn_platform::openFile(held, "rb"), nullptr);
    EXPECT_EQ(errno, EBUSY);
    errno = 0;
    EXPECT_FALSE(vorn_platform::deleteFile(held));
    EXPECT_EQ(errno, EBUSY);
    errno = 0;
    EXPECT_FALSE(vorn_platform::replaceFile(other, held));
    EXPECT_EQ(errno, EBUSY);
  }
  EXPECT_EQ(vorn_testing::readFile(held), "held");
  EXPECT_TRUE(vorn_platform::replaceFile(other, held)) << errno;  // once let go

  for (const DWORD code : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
    SetLastError(code);
    vorn_platform::setErrnoFromLastError();
    EXPECT_EQ(errno, EBUSY) << code;
    errno = EACCES;
    _doserrno = code;
    EXPECT_EQ(vorn_platform::lastReadError(), EBUSY) << code;
  }
  errno = EACCES;
  _doserrno = ERROR_ACCESS_DENIED;
  EXPECT_EQ(vorn_platform::lastReadError(), EACCES);
}
#endif

}  // namespace vorn_platform_testing
