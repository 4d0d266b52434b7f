// What createUniqueFile() needs from each system: creating one name
// exclusively. Private to the platform layer.
#ifndef VORN_PLATFORM_NEW_FILE_H_
#define VORN_PLATFORM_NEW_FILE_H_

#include <cstdio>
#include <string>

#include "platform/unique_file.h"

namespace vorn_platform {
namespace detail {

// Creates `name` only if nothing at all is there, for writing. With `stream`
// non-null leaves it open there ("wb"), otherwise closes it. False with
// errno set (EEXIST when the name is taken); a file that was created but
// could not be given a stream is removed again.
bool createNewFile(const std::string& name, NewFilePermissions permissions, std::FILE** stream);

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_NEW_FILE_H_
