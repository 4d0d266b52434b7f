// Turning the paths of an item list into the entries to add.
#ifndef DZIP_SRC_ITEMS_ITEM_RESOLVER_H_
#define DZIP_SRC_ITEMS_ITEM_RESOLVER_H_

#include <string>
#include <vector>

#include "failure.h"
#include "items/entry.h"

namespace dzip_writer {

// Resolves each path: a file becomes one entry named by its last path
// component; a directory, when `recurse` is set, becomes a directory entry
// under its own name followed by its whole tree (sorted by name, directory
// entries included so that empty directories survive). Inside a tree a link
// to a file gives that file's content, a link to a directory gives a
// directory entry and is not descended, and a dangling link fails. A path
// listed twice is resolved once. A missing item fails here, by name; one
// that cannot be opened fails, by name, when it is read. Returns false with
// `failure` set on the first problem.
bool resolveItems(const std::vector<std::string>& paths, bool recurse, std::vector<Entry>& entries,
                  Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ITEM_RESOLVER_H_
