// The calling thread's reason for its last failed dzip() call.
#ifndef DZIP_SRC_LAST_ERROR_H_
#define DZIP_SRC_LAST_ERROR_H_

#include <string>

namespace dzip_writer {

// Takes over `reason` whole, however long: it is moved, not copied, so
// storing it allocates nothing and cannot throw. Line breaks become spaces,
// so the reason stays one line.
void setLastError(std::string&& reason) noexcept;
const char* lastError() noexcept;

}  // namespace dzip_writer

#endif  // DZIP_SRC_LAST_ERROR_H_
