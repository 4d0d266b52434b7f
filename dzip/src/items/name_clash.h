// Names that would make one path both a file and a directory: a file "x"
// beside a directory "x/", or beside any name under "x/". Unpackers keep
// only one of them ("x exists but is not a directory") and drop the rest, so
// such names are never stored together. On Windows, whose file names ignore
// case, names are compared so (vorn_platform::entryNameIgnoringCase()): a
// file "Tree" clashes with "tree/", and two files whose names differ only
// in case ("Readme.txt", "README.txt") clash too, as one would overwrite the
// other there.
#ifndef DZIP_SRC_ITEMS_NAME_CLASH_H_
#define DZIP_SRC_ITEMS_NAME_CLASH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "failure.h"

namespace dzip_writer {

class FileDirectoryClashes {
 public:
  // Takes note of `name` (a directory's ends with '/') and of every
  // directory it lies in. `origin` says where it comes from, for reasons:
  // "from 'src/x'", or "already in 'a.zip'".
  void add(const std::string& name, const std::string& origin);

  // True when `name` can join the names noted so far. False when it is a
  // file whose name is a directory among them, or lies in a directory that
  // is a file among them, or (on Windows) is a file whose name differs only
  // in case from a file among them; then DZIP_E_NAME_CLASH is set in
  // `failure`, naming both names and both origins. Equal names are not
  // looked at here.
  bool admits(const std::string& name, const std::string& origin, Failure& failure) const;

 private:
  struct Noted {
    std::string name;
    std::size_t origin;  // in origins_
  };

  std::vector<std::string> origins_;
  std::unordered_map<std::string, Noted> files_;        // by name, ignoring case where names do
  std::unordered_map<std::string, Noted> directories_;  // by path, without the trailing '/', likewise
  // The folder of the last name added, whose folders are all noted; and
  // the last folder (as a key) admits() found no file at, nor above.
  std::optional<std::string> addedFolder_;
  mutable std::optional<std::string> freeFolder_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_NAME_CLASH_H_
