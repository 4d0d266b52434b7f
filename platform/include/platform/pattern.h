// Shell wildcard patterns, as the system's own tools match them.
#ifndef VORN_PLATFORM_PATTERN_H_
#define VORN_PLATFORM_PATTERN_H_

#include <string>

namespace vorn_platform {

// True when `pattern` matches all of `text`. On POSIX as fnmatch() does
// without flags: '*' and '?' match any characters, '/' included, '[...]'
// a set, '\' quotes the next character. On Windows as PathMatchSpecEx()
// does: '*' and '?', regardless of case.
bool matchesPattern(const std::string& pattern, const std::string& text);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_PATTERN_H_
