// --keep-paths: an ITEM that lies in the tree of another ITEM ("t" and
// "t/one") would be stored twice under one name, once from the tree and
// once as itself; it is the same file, so it is one entry.
#ifndef VORN_TOOLS_VORN_PACK_NESTED_ITEMS_H_
#define VORN_TOOLS_VORN_PACK_NESTED_ITEMS_H_

#include <string>
#include <vector>

#include "exclusions.h"

namespace vorn_pack {

// The `items` (paths as the writer reads them, with kept paths) less those
// that a directory among them already stores under the same name: the
// tree walk reaches the very file (the same identity, through directories
// that are no links and that `exclusions` leaves in), and stores it as the
// item would be stored (a file or directory there, not a link to one).
// Anything else (a link in the tree where the item names its target, an
// excluded folder on the way) is kept, for the writer to pack or to refuse
// as a clash. Order is kept.
std::vector<std::string> withoutItemsInOtherTrees(const std::vector<std::string>& items,
                                                  const Exclusions& exclusions);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_NESTED_ITEMS_H_
