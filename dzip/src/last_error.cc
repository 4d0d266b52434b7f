#include "last_error.h"

#include <utility>

namespace dzip_writer {

namespace {

// The whole reason, never cut: a long path must not hide the reason that
// follows it.
thread_local std::string reasonText;

}  // namespace

void setLastError(std::string&& reason) noexcept {
  reasonText = std::move(reason);
  for (char& c : reasonText)
    if (c == '\n' || c == '\r') c = ' ';
}

const char* lastError() noexcept { return reasonText.c_str(); }

}  // namespace dzip_writer
