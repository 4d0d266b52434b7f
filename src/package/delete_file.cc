#include "package/delete_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace nimbo_core_library {
namespace vorn {

bool deleteFile(const Path& path) {
#if defined(_WIN32)
  return DeleteFileA(path.c_str()) != 0;
#else
  // unlink(), like DeleteFileA, refuses directories; remove() would not.
  return ::unlink(path.c_str()) == 0;
#endif
}

}  // namespace vorn
}  // namespace nimbo_core_library
