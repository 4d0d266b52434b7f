#include "platform/directory_listing.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vorn_platform {

DirectoryListing listDirectory(const std::string& path, const FileIdentity& listed, bool followLink,
                               std::vector<DirectoryEntry>& entries) {
  // Windows lists a directory by its name only: it is checked before, and
  // each entry is described by its own name, not following a link there.
  EntryStatus now;
  if (!statEntry(path, followLink, now)) return DirectoryListing::kFailed;
  if (now.kind != EntryKind::kDirectory || !(now.identity == listed)) return DirectoryListing::kReplaced;
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    DirectoryEntry entry;
    entry.name = it->path().filename().string();
    if (!statEntry(it->path().string(), false, entry.status))
      entry.error = errno;
    else if (entry.status.kind == EntryKind::kLink)
      entry.error = ENOTSUP;  // see the header: not stored faithfully, and never followed
    entries.push_back(std::move(entry));
  }
  if (!error) return DirectoryListing::kListed;
  errno = error.category() == std::generic_category() ? error.value() : EIO;
  return DirectoryListing::kFailed;
}

}  // namespace vorn_platform
