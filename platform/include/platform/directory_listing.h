// Listing a directory as it is, following no link at any of its names: what
// each entry is, and a link's target text.
#ifndef VORN_PLATFORM_DIRECTORY_LISTING_H_
#define VORN_PLATFORM_DIRECTORY_LISTING_H_

#include <string>
#include <vector>

#include "platform/file_status.h"

namespace vorn_platform {

struct DirectoryEntry {
  std::string name;        // within the directory
  int error = 0;           // errno when the entry could not be described or its target read
  FileStatus status;       // of the entry itself: a link is described, not followed
  std::string linkTarget;  // of a link: the text stored in it, not resolved
  // Of a special file (kind kOther): what it is, "FIFO", "socket",
  // "character device", "block device" (on Windows "device"); null for
  // anything else.
  const char* special = nullptr;
  // False on Windows when the name has no exact form in the process's code
  // page: then `name` is a form for messages only, with "\u{1F389}" for
  // each character the code page lacks, and `error` is EILSEQ.
  bool representable = true;
};

enum class DirectoryListing {
  kListed,
  kFailed,    // errno is set
  kReplaced,  // what is at the path now is not the directory that was described
};

// Lists the directory at `path` when it is still the directory `listed` (the
// identity statPath() gave); a link at `path` is followed only when
// `followLink`. Gives every entry but "." and "..", in no particular order.
// On POSIX each entry is described through the directory opened here, not
// by its path, so a directory swapped for a link while it is listed is
// refused rather than listed. On Windows the names are listed through the
// wide calls and given in the code page (see `representable`); a link or junction in the directory
// has `error` ENOTSUP: its target is a Windows path (a drive, a volume) that
// no reader elsewhere resolves to the same thing.
DirectoryListing listDirectory(const std::string& path, const FileIdentity& listed, bool followLink,
                               std::vector<DirectoryEntry>& entries);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_DIRECTORY_LISTING_H_
