// Entry: one entry to be added to the archive, resolved from an item.
#ifndef DZIP_SRC_ITEMS_ENTRY_H_
#define DZIP_SRC_ITEMS_ENTRY_H_

#include <string>

#include "platform/file_status.h"

namespace dzip_writer {

struct Entry {
  std::string name;    // as stored: '/' separators, a directory ends with '/'
  std::string source;  // the file, directory or link it comes from
  // What the file system said of the source when it was resolved: its kind
  // (a directory, a file, or a symbolic link inside a tree, stored as a
  // link); the size of a file (of a link: its target's length; of a
  // directory: 0); its time within the process-wide time limit; who may use
  // it (Unix permission bits where the file system has them, else only the
  // read-only flag); its change stamp and identity, which the file opened to
  // read it must still have once read (a file rewritten in place at the same
  // size is told by the stamp).
  vorn_platform::FileStatus status;
  std::string linkTarget;  // of a link: its target text, the entry's data
  // Whether a link in a file's place is followed (an item named directly)
  // or not (inside a tree).
  bool followLink = false;

  bool directory() const { return status.kind == vorn_platform::FileKind::kDirectory; }
  bool link() const { return status.kind == vorn_platform::FileKind::kLink; }
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_H_
