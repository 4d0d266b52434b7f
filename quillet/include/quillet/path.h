// Path: a file system path held as 8-bit text.
#ifndef QUILLET_PATH_H_
#define QUILLET_PATH_H_

#include <iosfwd>
#include <string>

#include "quillet/export.h"

namespace nimbo_core_library {

// A value type naming a file system path by its 8-bit text (the process code
// page on Windows, bytes elsewhere). No normalisation is done: the text given
// is the text kept. Copies are independent; a Path is used by one thread at a
// time.
class QUILLET_EXPORT Path {
 public:
  Path();
  Path(const char* text);         // NOLINT: implicit, paths are named by text
  Path(const std::string& text);  // NOLINT: implicit, as above
  Path(const Path&);
  Path& operator=(const Path&);
  ~Path();

  // Makes the path empty.
  void clear();

  bool empty() const;

  // The text as a NUL-terminated string, valid while this Path lives
  // unchanged.
  const char* c_str() const;

  const std::string& text() const;

 private:
  std::string text_;
};

// Writes the path's text to the stream, unquoted and unescaped.
QUILLET_EXPORT std::ostream& operator<<(std::ostream& out, const Path& path);

}  // namespace nimbo_core_library

#endif  // QUILLET_PATH_H_
