/*
 * Hands the path back unchanged and succeeds; no link is followed here.
 */
#include "platform/link_target.h"

namespace vorn_platform {

bool pathThroughLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  return true;
}

}  // namespace vorn_platform
