// namesDirectoryContents() for both systems, told their separators and
// roots.
#ifndef VORN_PLATFORM_CONTENTS_ITEM_COMMON_H_
#define VORN_PLATFORM_CONTENTS_ITEM_COMMON_H_

namespace vorn_platform {
namespace detail {

// `isSeparator` tells the characters that separate components,
// `isRoot(path, length)` whether the first `length` characters of the path
// are a root that a separator after them belongs to (so "/." keeps its
// "/"). `Text` is the narrow string on POSIX and the wide one on Windows.
template <typename Text, typename IsSeparator, typename IsRoot>
bool namesDirectoryContents(const Text& path, Text& directory, IsSeparator isSeparator, IsRoot isRoot) {
  typename Text::size_type end = path.size();
  const auto dropSeparators = [&]() {
    while (end > 0 && isSeparator(path[end - 1]) && !isRoot(path, end - 1)) --end;
  };
  const auto endsWithDot = [&]() {
    return end > 0 && path[end - 1] == '.' && (end == 1 || isSeparator(path[end - 2]));
  };
  dropSeparators();
  if (!endsWithDot()) return false;
  while (endsWithDot()) {
    --end;
    dropSeparators();
  }
  directory = end > 0 ? path.substr(0, end) : Text(1, '.');
  return true;
}

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_CONTENTS_ITEM_COMMON_H_
