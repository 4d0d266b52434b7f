// The reason for an errno value that a platform call or the C library set,
// as a person reads it. Thread-safe.
#ifndef VORN_PLATFORM_ERROR_TEXT_H_
#define VORN_PLATFORM_ERROR_TEXT_H_

#include <string>

namespace vorn_platform {

// As strerror() gives it; on Windows EILSEQ says that a name cannot be
// converted between the code page and Unicode.
std::string errorText(int error);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_ERROR_TEXT_H_
