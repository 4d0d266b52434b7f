// The item list handed to the archive writer.
#ifndef VORN_SRC_PACKAGE_ITEM_LIST_H_
#define VORN_SRC_PACKAGE_ITEM_LIST_H_

#include <list>
#include <string>

#include "quillet/path.h"

namespace nimbo_core_library {
namespace vorn {

// Each path in quotation marks, in order, separated by one space; no leading
// or trailing space; "" for no items. Paths are not escaped.
std::string itemList(const std::list<Path>& items);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_PACKAGE_ITEM_LIST_H_
