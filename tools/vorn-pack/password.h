// Reading the package password from where the user keeps it, never from
// the command line itself (it would show in every process list).
#ifndef VORN_TOOLS_VORN_PACK_PASSWORD_H_
#define VORN_TOOLS_VORN_PACK_PASSWORD_H_

#include <string>

#include "options.h"

namespace vorn_pack {

// Sets `password` from the source the options name. Returns false with
// `error` ("FILE: reason" style) when it cannot be read, or is empty, holds
// a NUL byte or is longer than 99 bytes. A file is read up to its first line
// end (its CR LF or LF not part of the password) and at most 64 KiB.
bool readPassword(const Options& options, std::string& password, Failure& error);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_PASSWORD_H_
