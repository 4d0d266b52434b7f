// Failure: a result code with its one-line reason, set where a check or a
// read fails, on whichever thread, and passed up to dzip(), which makes it
// the thread's code and text (last_error.h).
#ifndef DZIP_SRC_FAILURE_H_
#define DZIP_SRC_FAILURE_H_

#include <cerrno>
#include <string>

#include "dzip/dzip.h"
#include "platform/error_text.h"
#include "platform/failure.h"
#include "platform/printable_text.h"

namespace dzip_writer {

// Reasons name a path or a name as every message does (in single quotes,
// its control bytes escaped).
using vorn_platform::quoted;

// "cannot read 'path': why", the reason for every item that cannot be read.
inline std::string cannotReadReason(const std::string& path, const std::string& why) {
  return "cannot read " + quoted(path) + ": " + why;
}

// The reason for an item that cannot be read for the errno value `error`:
// "cannot read 'path': " its reason, or where another program holds the
// file, "'path' is in use by another program".
inline std::string cannotReadReason(const std::string& path, int error) {
  if (vorn_platform::isInUse(error)) return vorn_platform::inUseText(path);
  return cannotReadReason(path, vorn_platform::errorText(error));
}

// Whether a call failed with `errorNumber` for want of memory, descriptors
// or threads rather than for anything in the items or the archive: the
// write may then work with fewer deflate threads.
inline bool isLackOfResources(int errorNumber) {
  return errorNumber == ENOMEM || errorNumber == EMFILE || errorNumber == ENFILE || errorNumber == EAGAIN;
}

// What failed, from the record's checks to a deflate worker's job (whose
// failures are items' reads, DZIP_E_ITEM): the libraries' one carrier
// (platform/failure.h), its kinds the DZIP_E_* codes, with the writer's
// shorthand for an item that cannot be read.
struct Failure : vorn_platform::Failure {
  using vorn_platform::Failure::Failure;

  // An item that cannot be read: DZIP_E_ITEM with cannotReadReason().
  bool cannotRead(const std::string& path, const std::string& why, bool lackOfResources = false) {
    return set(DZIP_E_ITEM, cannotReadReason(path, why), lackOfResources);
  }
  // The same for the errno value `error` a platform call or a read left.
  bool cannotRead(const std::string& path, int error, bool lackOfResources = false) {
    return set(DZIP_E_ITEM, cannotReadReason(path, error), lackOfResources);
  }
};

static_assert(DZIP_OK == vorn_platform::Failure::kNone, "the writer's success is the carrier's no failure");

}  // namespace dzip_writer

#endif  // DZIP_SRC_FAILURE_H_
