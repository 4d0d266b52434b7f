// keptPathName() for both systems, told their separators and roots.
#ifndef VORN_PLATFORM_KEPT_PATH_COMMON_H_
#define VORN_PLATFORM_KEPT_PATH_COMMON_H_

#include <string>

namespace vorn_platform {
namespace detail {

// `isSeparator` tells the bytes that separate components, `isAbsolute`
// whether a text starts at a root.
template <typename IsSeparator, typename IsAbsolute>
bool keptPathName(const std::string& path, std::string& name, IsSeparator isSeparator,
                  IsAbsolute isAbsolute) {
  std::string::size_type start = 0;  // after the last marker
  for (std::string::size_type i = 0; i + 2 < path.size(); ++i)
    if (isSeparator(path[i]) && path[i + 1] == '.' && isSeparator(path[i + 2])) start = i + 3;
  const std::string kept = path.substr(start);
  if (isAbsolute(kept)) return false;
  std::string joined;
  std::string::size_type at = 0;
  while (at <= kept.size()) {
    std::string::size_type end = at;
    while (end < kept.size() && !isSeparator(kept[end])) ++end;
    const std::string component = kept.substr(at, end - at);
    if (component == "..") return false;
    if (!component.empty() && component != ".") joined += (joined.empty() ? "" : "/") + component;
    at = end + 1;
  }
  if (joined.empty()) return false;
  name = joined;
  return true;
}

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_KEPT_PATH_COMMON_H_
