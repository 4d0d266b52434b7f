// Where a name leads through symbolic links: a file replaced through a link
// is replaced where the link points, so the link stays (as editors and
// `zip` write through one).
#ifndef VORN_PLATFORM_LINK_TARGET_H_
#define VORN_PLATFORM_LINK_TARGET_H_

#include <string>

namespace vorn_platform {

// The path `path` leads to through symbolic links, each followed in turn
// (a relative target read from the link's own folder): `path` itself when
// it is no link. The last may name nothing, so a dangling link leads to the
// file it would name. False with errno set when a link cannot be read, or
// ELOOP when the chain is a loop or longer than 40 links. On Windows,
// where making a link takes a privilege, `path` itself.
bool pathThroughLinks(const std::string& path, std::string& resolved);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_LINK_TARGET_H_
