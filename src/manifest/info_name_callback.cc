/*
 * Names the archive entry "info.dat" whatever the temporary file is called; sizeof counts the NUL,
 * so nine bytes are copied.
 */
#include "manifest/info_name_callback.h"

#include <cstring>

#include "dzip/archive_command.h"

namespace nimbo_core_library {
namespace vorn {

int infoNameCallback(char* name, const char* /*source*/) {
  static const char kName[] = "info.dat";
  static_assert(sizeof kName <= DZIP_NAME_CAPACITY, "name fits the buffer");
  std::memcpy(name, kName, sizeof kName);
  return 0;
}

}  // namespace vorn
}  // namespace nimbo_core_library
