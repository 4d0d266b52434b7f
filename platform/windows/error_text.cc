#include "platform/error_text.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vorn_platform {

std::string errorText(int error) {
  if (error == EILSEQ)
    return "the name cannot be converted between code page " + std::to_string(GetACP()) + " and Unicode";
  if (error == EBUSY) return "the file is in use by another program";
  return std::generic_category().message(error);
}

bool isInUse(int error) { return error == EBUSY; }

int lastReadError() {
  // The C library sets _doserrno with errno, to the code GetLastError() gave.
  if (errno == EACCES && (_doserrno == ERROR_LOCK_VIOLATION || _doserrno == ERROR_SHARING_VIOLATION))
    return EBUSY;
  return errno;
}

}  // namespace vorn_platform
