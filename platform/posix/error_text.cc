#include "platform/error_text.h"

#include <cerrno>
#include <system_error>

#include "platform/printable_text.h"

namespace vorn_platform {

std::string errorText(int error) { return std::generic_category().message(error); }

bool isInUse(int /*error*/) { return false; }

std::string inUseText(const std::string& name) {
  return "'" + printableText(name) + "' is in use by another program";
}

int lastReadError() { return errno; }

}  // namespace vorn_platform
