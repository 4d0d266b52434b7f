// The calling thread's code and reason for its last dzip() call.
#ifndef DZIP_SRC_LAST_ERROR_H_
#define DZIP_SRC_LAST_ERROR_H_

#include <string>

namespace dzip_writer {

// Keeps `code` and takes over `reason` whole, however long: it is moved,
// not copied, so storing it allocates nothing and cannot throw. Line breaks
// become spaces, so the reason stays one line.
void setLastError(int code, std::string&& reason) noexcept;
const char* lastError() noexcept;
int lastErrorCode() noexcept;

}  // namespace dzip_writer

#endif  // DZIP_SRC_LAST_ERROR_H_
