// The reason for an errno value that a platform call or the C library set,
// as a person reads it. Thread-safe.
#ifndef VORN_PLATFORM_ERROR_TEXT_H_
#define VORN_PLATFORM_ERROR_TEXT_H_

#include <string>

#include "platform/printable_text.h"

namespace vorn_platform {

// As strerror() gives it; on Windows EILSEQ says that a name cannot be
// converted between the code page and Unicode.
std::string errorText(int error);

// Whether `error` says that another program holds the file: on Windows a
// sharing or lock violation, which the platform layer's calls give as
// EBUSY (and lastReadError() too). Never elsewhere, where no program can
// hold a file against another.
bool isInUse(int error);

// "'name' is in use by another program", the name quoted as quoted()
// shows it: the whole reason for a file that isInUse() says another program
// holds.
inline std::string inUseText(const std::string& name) {
  return quoted(name) + " is in use by another program";
}

// The errno value a failed read of a stream left. On Windows the C
// library gives a region of the file that another program has locked as
// EACCES; it is EBUSY here, as the platform layer's own calls give it.
int lastReadError();

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_ERROR_TEXT_H_
