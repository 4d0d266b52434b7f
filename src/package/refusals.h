// What close() refuses before it touches anything: whatever the writer
// would refuse, or would silently get wrong, only after the old archive is
// gone.
#ifndef VORN_SRC_PACKAGE_REFUSALS_H_
#define VORN_SRC_PACKAGE_REFUSALS_H_

#include <list>
#include <string>

#include "quillet/path.h"

namespace nimbo_core_library {
namespace vorn {

// Why a package with these items, password and deflate level, its items
// stored under their paths when `keepPaths` (and a manifest when
// `withManifest`), cannot be written, in one line; "" when it
// can. Refused:
//   - a level outside 0 to 9;
//   - an empty item, which names no file;
//   - an item holding a quotation mark, which the item list cannot carry
//     (the rest of the path would be read as other items), or a NUL byte,
//     where the writer would cut the path short (another file packed in its
//     place);
//   - with `keepPaths`, an item whose path cannot be kept: an absolute one
//     or one with a ".." component (the writer's own refusal, in its
//     words);
//   - with a manifest, an item the writer would store as "info.dat" (its
//     last component, or its path when kept), which the manifest's entry cannot then be added
//     beside; and an item naming a folder's contents ("DIR/.", stored at
//     the root) whose folder holds anything named "info.dat", found with
//     one look at that name (the folder is not listed; a tree filter that
//     would leave it out is not known here);
//   - a password holding a NUL byte, where the writer would cut it short.
std::string whyNotWritable(const std::list<Path>& items, const std::string& password, int level,
                           bool keepPaths, bool withManifest);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_PACKAGE_REFUSALS_H_
