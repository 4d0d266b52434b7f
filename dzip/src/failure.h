// Failure: a result code with its one-line reason, passed up to dzip().
#ifndef DZIP_SRC_FAILURE_H_
#define DZIP_SRC_FAILURE_H_

#include <string>

namespace dzip_writer {

struct Failure {
  int code = 0;
  std::string reason;

  // Records the first failure only; returns false for use in `return fail(...)`.
  bool set(int failureCode, const std::string& text) {
    if (code == 0) code = failureCode, reason = text;
    return false;
  }
};

// The path or name in single quotes, for reasons.
inline std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

}  // namespace dzip_writer

#endif  // DZIP_SRC_FAILURE_H_
