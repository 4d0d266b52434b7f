// printableText(): control bytes escaped, text kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable_text.h"

namespace {

TEST(PrintableTextTest, ControlBytesAreEscapedAndTextIsKept) {
  const struct {
    std::string text, printed;
  } cases[] = {
    {"plain name.txt", "plain name.txt"},
    {"C:\\dir\\file", "C:\\dir\\file"},
    {"esc\x1b[31mred", "esc\\x1b[31mred"},
    {"bell\a tab\t lf\n cr\r", "bell\\x07 tab\\x09 lf\\x0a cr\\x0d"},
    {std::string("nul\0", 4) + "del\x7f", "nul\\x00del\\x7f"},
    {"\x01start", "\\x01start"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6"},  // UTF-8 kept
    {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},  // bytes of another encoding above 0x9F kept
    {"already \\x1b escaped", "already \\x1b escaped"},
#if defined(_WIN32)
    // Code page text: 0x80-0x9F are characters (CP1252) or lead bytes (CP932).
    {"csi \x9b"
     "31m \xc2\x9b"
     "1m",
     "csi \x9b"
     "31m \xc2\x9b"
     "1m"},
#else
    // C1 controls: U+009B (CSI) in UTF-8, and a lone 0x9B as Latin-1
    // terminals read it.
    {"csi \xc2\x9b"
     "31m",
     "csi \\xc2\\x9b31m"},
    {"csi \x9b"
     "31m",
     "csi \\x9b31m"},
    {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},   // U+00A0 is not a control
    {"cut \xe2\x82", "cut \xe2\\x82"},  // a character cut short
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_platform::printableText(c.text), c.printed) << c.printed;
    EXPECT_EQ(vorn_platform::printableText(c.printed), c.printed) << "escaping twice: " << c.printed;
  }
}

}  // namespace
