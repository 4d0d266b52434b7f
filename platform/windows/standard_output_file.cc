/*
 * Finds the path of the disk file that standard output is redirected to, from its handle alone,
 * and returns false for a console, a pipe or a name the code page lacks.
 */
#include "platform/standard_output_file.h"

#include <windows.h>

#include <vector>

#include "windows/wide_text.h"

namespace vorn_platform {

bool standardOutputFilePath(std::string& path) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE || GetFileType(output) != FILE_TYPE_DISK)
    return false;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(output, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(output, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    // On success the length leaves out the terminating NUL; otherwise it is the size needed. The
    // loop asks again, since a rename may lengthen the name in between.
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length + 1);
  }
  // "\\?\C:\dir\file" or "\\?\UNC\server\share\file": the prefix goes, and
  // the file calls add it back where the length needs it.
  std::wstring wide(name.begin(), name.end());
  // Tested first, as the shorter prefix matches too and would leave "UNC\server\share", a relative
  // path.
  if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    wide = L"\\\\" + wide.substr(8);
  else if (wide.compare(0, 4, L"\\\\?\\") == 0)
    wide = wide.substr(4);
  return detail::narrow(wide, path);
}

}  // namespace vorn_platform
