// str: a one-line string builder on output-stream formatting.
#ifndef QUILLET_STR_H_
#define QUILLET_STR_H_

#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace nimbo_core_library {

// Usage: std::string s = str() << "command" << 3;
// Streaming into a fresh str yields a str::expression; further values are
// streamed with the default flags of an output stream in the classic "C"
// locale (no digit grouping, whatever the global locale is), and the
// expression converts to the text built so far. Header-only; an expression
// is used by one thread at a time.
class str {
 public:
  class expression;

  template <typename T>
  expression operator<<(const T& value) const;
};

class str::expression {
 public:
  expression() { stream_.imbue(std::locale::classic()); }
  expression(expression&&) = default;
  expression(const expression&) = delete;  // a stream cannot be shared
  expression& operator=(const expression&) = delete;

  template <typename T>
  expression& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }

  operator std::string() const { return stream_.str(); }  // NOLINT: implicit

 private:
  std::ostringstream stream_;
};

template <typename T>
str::expression str::operator<<(const T& value) const {
  expression result;
  result << value;
  return result;
}

}  // namespace nimbo_core_library

#endif  // QUILLET_STR_H_
