// What createUniqueFile() needs from each system: creating one name
// exclusively. Private to the platform layer.
#ifndef VORN_PLATFORM_NEW_FILE_H_
#define VORN_PLATFORM_NEW_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/unique_file.h"

namespace vorn_platform {
namespace detail {

// Creates `name` only if nothing at all is there, for writing (and reading,
// with `readable`), and returns its handle: a descriptor on POSIX, a
// HANDLE on Windows (shared for reading, writing and deletion). -1 with
// errno set (EEXIST when the name is taken).
std::intptr_t createNewHandle(const std::string& name, NewFilePermissions permissions, bool readable);

// Creates `name` only if nothing at all is there, for writing. With `stream`
// non-null leaves it open there ("wb"), otherwise closes it. False with
// errno set (EEXIST when the name is taken); a file that was created but
// could not be given a stream is removed again.
bool createNewFile(const std::string& name, NewFilePermissions permissions, std::FILE** stream);

// Draws names of `prefix`, `randomCharacters` random characters and
// `suffix` until `create` makes one (true), up to 64 times while it fails
// with EEXIST. Returns the name, or "" with errno set; throws nothing.
std::string createUnderUniqueName(const std::string& prefix, int randomCharacters, const std::string& suffix,
                                  const std::function<bool(const std::string&)>& create);

// The prefix of a name beside `file` that `marker`, the random characters
// and `suffix` complete: `file` cut short where the name limit needs it,
// then `marker`.
std::string besidePrefix(const std::string& file, const std::string& marker, int randomCharacters,
                         const std::string& suffix);

// Where the last component of `path` starts: just past its last separator,
// 0 when it has none.
std::size_t nameStart(const std::string& path);

// The longest name, in bytes, that the file system holding `directory` ("" for
// the current one) takes for one component there (on Windows also what the
// path length limit leaves after the directory).
std::size_t longestName(const std::string& directory);

// The largest position at most `at` and at least `from` where `name` may be
// cut without splitting a character of the system's encoding.
std::size_t characterBoundary(const std::string& name, std::size_t from, std::size_t at);

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_NEW_FILE_H_
