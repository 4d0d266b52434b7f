/*
 * Passes arguments, environment values and output text through as bytes, converting nothing.
 */
#include "platform/process_text.h"

#include <cstdlib>

namespace vorn_platform {

bool commandLineArguments(int argc, char** argv, std::vector<std::string>& arguments, Failure& /*failure*/) {
  arguments.assign(argv, argv + argc);
  return true;
}

Variable environmentVariable(const std::string& name, std::string& value) {
  const char* found = std::getenv(name.c_str());
  // Unset leaves `value` untouched; a variable set to an empty text still counts as set.
  if (found == nullptr) return Variable::kUnset;
  value = found;
  return Variable::kSet;
}

void writeText(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace vorn_platform
