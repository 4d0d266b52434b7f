#include "platform/contents_item.h"

#include "contents_item_common.h"
#include "windows/wide_text.h"

namespace vorn_platform {

// Decided on the wide form: in a double-byte code page the last byte of a
// character may be 0x5C, the byte of '\'.
bool namesDirectoryContents(const std::string& path, std::string& directory) {
  std::wstring wide, wideDirectory;
  if (!detail::widen(path, wide)) return false;  // the item fails for its own reason
  const bool contents = detail::namesDirectoryContents(
      wide, wideDirectory, [](wchar_t c) { return c == L'/' || c == L'\\'; },
      [](const std::wstring& text, std::wstring::size_type length) {
        return length == 0 || (length == 2 && text[1] == L':');  // "\...", "C:\..."
      });
  return contents && detail::narrow(wideDirectory, directory);
}

}  // namespace vorn_platform
