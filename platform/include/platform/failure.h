// Failure: why a step failed, as every layer carries it up to the edge that
// reports it (the package's lastError(), the writer's code and text, the
// tool's message): a kind the callers decide on and one line of text for a
// person. A value; copying it may throw (its text).
#ifndef VORN_PLATFORM_FAILURE_H_
#define VORN_PLATFORM_FAILURE_H_

#include <string>
#include <utility>

namespace vorn_platform {

struct Failure {
  // The kinds every layer shares. A layer names the others it decides on
  // (the writer its DZIP_E_* codes, all above 0).
  static constexpr int kNone = 0;     // nothing failed
  static constexpr int kFailed = -1;  // failed, of no kind a caller tells apart

  Failure() = default;
  Failure(int kind, std::string text, bool lackOfResources = false)
      : code(kind), reason(std::move(text)), lackOfResources(lackOfResources) {}

  int code = kNone;    // the kind
  std::string reason;  // one line, its outside texts escaped; "" only when memory ran out even for it
  bool lackOfResources = false;  // memory, descriptors or threads ran out

  bool failed() const { return code != kNone; }

  // Records the first failure only: what fails after it came of it. Returns
  // false, for use in `return failure.set(...)`.
  bool set(int kind, const std::string& text, bool lackOfResources = false) {
    if (failed()) return false;
    reason = text;  // may throw, before anything is recorded
    this->lackOfResources = lackOfResources;
    code = kind;
    return false;
  }

  // A failure of no particular kind: set(kFailed, text).
  bool fail(const std::string& text) { return set(kFailed, text); }

  // Records `other`, when it is a failure and none is recorded yet.
  bool set(const Failure& other) {
    return other.failed() ? set(other.code, other.reason, other.lackOfResources) : false;
  }
};

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FAILURE_H_
