/*
 * Opens a path through fopen(), its bytes passed on unconverted.
 */
#include "platform/open_file.h"

namespace vorn_platform {

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace vorn_platform
