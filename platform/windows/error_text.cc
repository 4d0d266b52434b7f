/*
 * Turns an errno value into a message, naming the active code page for EILSEQ in place of the
 * generic text.
 */
#include "platform/error_text.h"

#include <windows.h>

#include <cerrno>
#include <system_error>

namespace vorn_platform {

std::string errorText(int error) {
  if (error == EILSEQ)
    return "the name cannot be converted between code page " + std::to_string(GetACP()) + " and Unicode";
  return std::generic_category().message(error);
}

}  // namespace vorn_platform
