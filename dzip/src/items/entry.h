// Entry: one entry to be added to the archive, resolved from an item.
#ifndef DZIP_SRC_ITEMS_ENTRY_H_
#define DZIP_SRC_ITEMS_ENTRY_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace dzip_writer {

struct Entry {
  std::string name;    // as stored: '/' separators, a directory ends with '/'
  std::string source;  // the file or directory it comes from
  bool directory = false;
  std::uint64_t size = 0;  // of a file, when it was resolved
  std::time_t mtime = 0;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_H_
