/*
 * Appends each quoted path to one growing string.
 */
#include "package/item_list.h"

#include "quillet/str.h"

namespace nimbo_core_library {
namespace vorn {

std::string itemList(const std::list<Path>& items) {
  std::string list;
  for (const Path& item : items) {
    // Even an empty path adds its quotes, so only the first item skips the space.
    if (!list.empty()) list += ' ';
    const std::string quoted = str() << '"' << item << '"';
    list += quoted;
  }
  return list;
}

}  // namespace vorn
}  // namespace nimbo_core_library
