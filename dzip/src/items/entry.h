// Entry: one entry to be added to the archive, resolved from an item.
#ifndef DZIP_SRC_ITEMS_ENTRY_H_
#define DZIP_SRC_ITEMS_ENTRY_H_

#include <cstdint>
#include <string>

#include "platform/entry_status.h"

namespace dzip_writer {

struct Entry {
  std::string name;    // as stored: '/' separators, a directory ends with '/'
  std::string source;  // the file, directory or link it comes from
  bool directory = false;
  bool link = false;       // a symbolic link inside a tree, stored as a link
  std::string linkTarget;  // of a link: its target text, the entry's data
  std::uint64_t size = 0;  // of a file, when it was resolved; of a link, its target's length
  std::int64_t mtime = 0;  // seconds since 1970 UTC, as the file system has it
  // A file's change stamp when it was resolved (vorn_platform::EntryStatus::
  // changed), which it must still have once read: a file rewritten in place
  // at the same size is told by it.
  std::int64_t changed = 0;
  // Who may use it, as the file system says (see vorn_platform::EntryStatus):
  // Unix permission bits where it has them, else only the read-only flag.
  bool unixPermissions = true;
  std::uint32_t permissions = 0644;
  bool readOnly = false;
  // A file's identity when it was resolved, which the file opened to read it
  // must still have; and whether a link in its place is followed (an item
  // named directly) or not (inside a tree).
  vorn_platform::FileIdentity identity;
  bool followLink = false;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_H_
