// errorText(): the reason a person reads for an errno value, and on Windows
// the reason a name cannot be converted, which no C library words.
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

}  // namespace
