/*
 * Words an errno value through the standard library's generic category.
 */
#include "platform/error_text.h"

#include <system_error>

namespace vorn_platform {

std::string errorText(int error) { return std::generic_category().message(error); }

}  // namespace vorn_platform
