/*
 * Entry names and native names are the same bytes here, so each conversion hands its input back
 * unchanged and none can fail.
 */
#include "platform/entry_names.h"

namespace vorn_platform {

bool entryNameFromNative(const std::string& name, std::string& entryName) {
  entryName = name;
  return true;
}

std::string entryNameForMessage(const std::string& entryName) { return entryName; }

std::string entryNameIgnoringCase(const std::string& entryName) { return entryName; }

}  // namespace vorn_platform
