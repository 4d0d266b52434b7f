// Adding the manifest's file to the package's working file as "info.dat".
#ifndef VORN_SRC_MANIFEST_MANIFEST_ADD_H_
#define VORN_SRC_MANIFEST_MANIFEST_ADD_H_

#include <string>

#include "dzip/dzip.h"
#include "platform/failure.h"
#include "quillet/path.h"

namespace nimbo_core_library {
namespace vorn {

// Adds the file at `file` to the archive at `archive` as "info.dat",
// without a password, through the writer with the call's own `settings`.
// False, with `failure` of the writer's kind and "cannot add the manifest: "
// and its reason, when that fails. REQUIRES: `archive` is the package's working
// file, which nobody else reads and which is removed when this fails: the
// writer adds to it in place.
bool addManifest(const Path& archive, const Path& file, const dzip_call_settings& settings,
                 vorn_platform::Failure& failure);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_MANIFEST_MANIFEST_ADD_H_
