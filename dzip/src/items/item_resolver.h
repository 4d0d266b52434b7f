// Turning the paths of an item list into the entries to add.
#ifndef DZIP_SRC_ITEMS_ITEM_RESOLVER_H_
#define DZIP_SRC_ITEMS_ITEM_RESOLVER_H_

#include <string>
#include <vector>

#include "call_progress.h"
#include "call_settings.h"
#include "failure.h"
#include "items/entry.h"
#include "items/left_out_files.h"
#include "platform/tree_directories.h"

namespace dzip_writer {

// Resolves each path: a file becomes one entry named by its last path
// component (with `keepPaths`, by the path as given,
// vorn_platform::keptPathName(); one that cannot be kept is refused,
// DZIP_E_NAME_REFUSED); a directory, when `recurse` is set, becomes a
// directory entry under that name followed by its whole tree (sorted by name, directory
// entries included so that empty directories survive). A path that names
// a directory's contents ("DIR/.", vorn_platform::namesDirectoryContents())
// becomes the entries of DIR's tree at the root, without one for DIR
// itself, kept paths or not; nothing for an empty DIR; refused
// (DZIP_E_ITEM) when DIR is not a directory. An item named
// directly is followed when it is a link; inside a tree nothing is: a link
// there, to a file, to a directory, dangling or pointing outside, becomes a
// link entry holding its target text. A FIFO, a socket or a device inside a
// tree is left out, and the process-wide progress hook of `settings` is
// told of it (dzip_progress's left_out_source); named as an item, it fails
// (DZIP_E_ITEM). A path listed twice is resolved once, and so is a folder
// whose contents two paths name. A tree is walked through `directories`:
// what is inside it is listed, described and (later, by the entries' jobs)
// opened relative to its directory's handle, so paths of any length work;
// `directories` must outlive the entries, which point into it.
// Each entry costs one stat (a tree's from the directory opened); a missing
// item fails here, by name, and a file that cannot be opened, or was
// swapped since, fails, by name, when it is read. Each entry keeps the
// modification time, permissions and identity the file system gives. A file
// that `leftOut` holds is skipped inside a tree and fails given as an item
// (DZIP_E_ITEM). Inside a tree, what the tree filter of `settings` refuses
// is skipped (a directory with its whole tree); every entry time is limited
// by its time limit. Returns false with `failure` set on the first problem,
// or as soon as `call` is to stop (asked at every entry of a tree).
bool resolveItems(const std::vector<std::string>& paths, bool recurse, bool keepPaths,
                  const LeftOutFiles& leftOut, const CallSettings& settings, CallProgress& call,
                  vorn_platform::TreeDirectories& directories, std::vector<Entry>& entries, Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ITEM_RESOLVER_H_
