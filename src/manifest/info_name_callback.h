// The name callback that stores the manifest's temporary file as "info.dat".
#ifndef VORN_SRC_MANIFEST_INFO_NAME_CALLBACK_H_
#define VORN_SRC_MANIFEST_INFO_NAME_CALLBACK_H_

namespace nimbo_core_library {
namespace vorn {

// Copies "info.dat" with its NUL into `name` (a buffer of 260 bytes) and
// returns 0. `source` is ignored. Matches ArchiveNameCallback.
int infoNameCallback(char* name, const char* source);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_MANIFEST_INFO_NAME_CALLBACK_H_
