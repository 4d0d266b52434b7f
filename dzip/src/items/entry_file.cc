/*
 * Opens or reads an entry's file and tells whether it is still as it was resolved. Both ways in,
 * by directory or by path, pass on the identity recorded in the entry's status, so a replaced file
 * is reported apart from a failed open. Identity alone misses a rewrite in place, so size and
 * change stamp are compared separately, once the data is read.
 */
#include "items/entry_file.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/listed_file.h"
#include "platform/tree_directories.h"

namespace dzip_writer {

std::FILE* openEntryFile(const Entry& entry, std::string& why) {
  std::FILE* file = nullptr;
  // Inside a tree, by its name in its directory's handle, whatever the
  // length of its path; an item named directly, by its path.
  const vorn_platform::ListedFileOpen opened =
      entry.inDirectory() != nullptr
          ? vorn_platform::openListedFile(*entry.inDirectory(), entry.nameInDirectory(),
                                          entry.status.identity, &file)
          : vorn_platform::openListedFile(entry.source(), entry.status.identity, entry.followLink, &file);
  switch (opened) {
    case vorn_platform::ListedFileOpen::kOpened:
      return file;
    case vorn_platform::ListedFileOpen::kReplaced:
      why = "it was replaced after it was listed";
      return nullptr;
    case vorn_platform::ListedFileOpen::kFailed:
      break;
  }
  // Clears any reason left from earlier use of the string, since an empty one sends the caller to
  // errno.
  why.clear();  // errno tells
  return nullptr;
}

// Passes the outcome on unjudged: `after` still has to go through unchangedSinceResolved().
vorn_platform::ListedFileOpen readEntryFile(const Entry& entry, unsigned char* data, std::size_t capacity,
                                            std::size_t enough, std::size_t& got,
                                            vorn_platform::FileStatus& after) {
  // By the same road as openEntryFile().
  return entry.inDirectory() != nullptr
             ? vorn_platform::readListedFile(*entry.inDirectory(), entry.nameInDirectory(),
                                             entry.status.identity, data, capacity, enough, got, after)
             : vorn_platform::readListedFile(entry.source(), entry.status.identity, entry.followLink, data,
                                             capacity, enough, got, after);
}

bool unchangedSinceResolved(std::FILE* file, const Entry& entry, std::string& why) {
  vorn_platform::FileStatus now;
  if (!vorn_platform::statusOfOpenFile(file, now)) {
    // Turned into text at once, so false comes with a reason here, never with errno to consult.
    why = vorn_platform::errorText(errno);
    return false;
  }
  return unchangedSinceResolved(now, entry, why);
}

bool unchangedSinceResolved(const vorn_platform::FileStatus& now, const Entry& entry, std::string& why) {
  // Size goes first, as a resize usually alters the stamp too: 100 bytes listed and 120 now gives
  // "grew", not "changed".
  if (now.size > entry.status.size)
    why = "the file grew while it was being packed";
  else if (now.size < entry.status.size)
    why = "the file shrank while it was being packed";
  else if (now.changed != entry.status.changed)
    why = "the file was changed while it was being packed";
  else
    return true;
  return false;
}

}  // namespace dzip_writer
