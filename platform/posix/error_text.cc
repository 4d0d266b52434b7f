#include "platform/error_text.h"

#include <cerrno>
#include <system_error>

namespace vorn_platform {

std::string errorText(int error) { return std::generic_category().message(error); }

bool isInUse(int /*error*/) { return false; }

int lastReadError() { return errno; }

}  // namespace vorn_platform
