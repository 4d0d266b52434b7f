// Failure: a result code with its one-line reason, set where a check fails
// and passed up to dzip().
#ifndef DZIP_SRC_FAILURE_H_
#define DZIP_SRC_FAILURE_H_

#include <string>

#include "dzip/dzip.h"
#include "printable.h"

namespace dzip_writer {

// The path or name in single quotes, with its control bytes escaped
// (printable()), for reasons.
inline std::string inQuotes(const std::string& text) { return "'" + printable(text) + "'"; }

// "cannot read 'path': why", the reason for every item that cannot be read.
inline std::string cannotReadReason(const std::string& path, const std::string& why) {
  return "cannot read " + inQuotes(path) + ": " + why;
}

struct Failure {
  int code = DZIP_OK;
  std::string reason;

  // Records the first failure only; returns false for use in `return failure.set(...)`.
  bool set(int failureCode, const std::string& text) {
    if (code == DZIP_OK) code = failureCode, reason = text;
    return false;
  }

  // An item that cannot be read: DZIP_E_ITEM with cannotReadReason().
  bool cannotRead(const std::string& path, const std::string& why) {
    return set(DZIP_E_ITEM, cannotReadReason(path, why));
  }
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_FAILURE_H_
