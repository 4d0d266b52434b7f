// What a working file needs from each system: a file created and held in
// one step, a look at whether another handle holds one, and the names in a
// folder. Private to the platform layer.
#ifndef VORN_PLATFORM_WORKING_FILE_HOLD_H_
#define VORN_PLATFORM_WORKING_FILE_HOLD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_file.h"

namespace vorn_platform {
namespace detail {

constexpr std::intptr_t kNoHold = -1;

// Creates `name` only if nothing at all is there and holds it; the handle
// holding it, or kNoHold with errno set (EEXIST when the name is taken, or
// when a sweep of another run removed the file before it was held).
std::intptr_t createHeldFile(const std::string& name, NewFilePermissions permissions);

// Lets the hold go and closes its handle.
void releaseHold(std::intptr_t hold);

// Whether a handle, of this process or another, holds the file at `path`.
// False where it cannot be opened.
bool isHeld(const std::string& path);

// Removes the file at `path` when no handle holds it, taking the hold for
// the removal, so that no run can take it meanwhile.
void removeUnlessHeld(const std::string& path);

// The names in the folder `directory` ("" for the current one) that begin
// with `start`; none where it cannot be listed.
std::vector<std::string> namesStartingWith(const std::string& directory, const std::string& start);

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_WORKING_FILE_HOLD_H_
