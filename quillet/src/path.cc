/*
 * Holds a path as 8-bit text and gives it back unchanged, with no checking or normalising.
 */
#include "quillet/path.h"

#include <ostream>

namespace nimbo_core_library {

Path::Path() = default;
// Null becomes the empty text, because building a std::string from a null pointer is undefined.
Path::Path(const char* text) : text_(text == nullptr ? "" : text) {}
Path::Path(const std::string& text) : text_(text) {}
Path::Path(const Path&) = default;
Path& Path::operator=(const Path&) = default;
Path::~Path() = default;

void Path::clear() { text_.clear(); }

bool Path::empty() const { return text_.empty(); }

const char* Path::c_str() const { return text_.c_str(); }

const std::string& Path::text() const { return text_; }

// Writing by size ignores any field width set on the stream and keeps embedded NULs.
std::ostream& operator<<(std::ostream& out, const Path& path) {
  return out.write(path.text().data(), static_cast<std::streamsize>(path.text().size()));
}

}  // namespace nimbo_core_library
