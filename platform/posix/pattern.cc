/*
 * Matches shell wildcards against the whole text; without flags, `*` also crosses slashes.
 */
#include "platform/pattern.h"

#include <fnmatch.h>

namespace vorn_platform {

bool matchesPattern(const std::string& pattern, const std::string& text) {
  return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

}  // namespace vorn_platform
