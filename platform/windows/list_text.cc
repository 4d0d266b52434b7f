/*
 * Converts a list's bytes in place to the code page, by way of UTF-16, when a byte order mark
 * tells their encoding. Other bytes pass as they are. When a character cannot be converted, `line`
 * gets the 1-based number of its line.
 */
#include "platform/list_text.h"

#include <windows.h>

#include "windows/wide_text.h"

namespace vorn_platform {

bool listText(std::string& bytes, unsigned long& line, Failure& failure) {
  line = 0;
  const detail::ListEncoding encoding = detail::dropByteOrderMark(bytes);
  if (encoding == detail::ListEncoding::kNone) return true;
  std::wstring wide;
  if (encoding == detail::ListEncoding::kUtf8) {
    if (!detail::fromUtf8(bytes, wide)) {
      return failure.fail("is not valid UTF-8");
    }
  } else {
    std::u16string units;
    if (!detail::utf16Units(bytes, encoding == detail::ListEncoding::kUtf16Be, units, line, failure))
      return false;
    wide.assign(units.begin(), units.end());  // wchar_t is UTF-16 here
  }
  std::string text;
  // The whole text is tried at once; narrow() does not tell where it failed, so single lines are
  // tried only then.
  if (detail::narrow(wide, text)) {
    bytes.swap(text);
    return true;
  }
  // Name the first line that does not convert.
  for (std::size_t start = 0, number = 1; start <= wide.size(); ++number) {
    std::size_t end = wide.find(L'\n', start);
    if (end == std::wstring::npos) end = wide.size();
    std::string narrowed;
    if (!detail::narrow(wide.substr(start, end - start), narrowed)) {
      line = static_cast<unsigned long>(number);
      break;
    }
    // After the last line this passes wide.size() and ends the loop: for "a\nb" the starts are 0,
    // 2 and 4.
    start = end + 1;
  }
  return failure.fail("has characters that code page " + std::to_string(GetACP()) + " lacks");
}

}  // namespace vorn_platform
