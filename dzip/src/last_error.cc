#include "last_error.h"

#include <utility>

namespace dzip_writer {

namespace {

// The whole reason, never cut: a long path must not hide the reason that
// follows it.
thread_local std::string reasonText;
thread_local int reasonCode = 0;

}  // namespace

void setLastError(int code, std::string&& reason) noexcept {
  reasonCode = code;
  reasonText = std::move(reason);
  for (char& c : reasonText)
    if (c == '\n' || c == '\r') c = ' ';
}

const char* lastError() noexcept { return reasonText.c_str(); }

int lastErrorCode() noexcept { return reasonCode; }

}  // namespace dzip_writer
