#include "last_error.h"

#include <cstring>

namespace dzip_writer {

namespace {

// A fixed buffer, so storing a reason can never throw. One line only.
thread_local char reasonBuffer[1024];

}  // namespace

void setLastError(const std::string& reason) noexcept {
  std::size_t length = reason.size() < sizeof reasonBuffer - 1 ? reason.size() : sizeof reasonBuffer - 1;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = reason[i];
    reasonBuffer[i] = (c == '\n' || c == '\r') ? ' ' : c;
  }
  reasonBuffer[length] = '\0';
}

const char* lastError() noexcept { return reasonBuffer; }

}  // namespace dzip_writer
