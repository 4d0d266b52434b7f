// Names that would make one path both a file and a directory: a file "x"
// beside a directory "x/", or beside any name under "x/". Unpackers keep
// only one of them ("x exists but is not a directory") and drop the rest, so
// such names are never stored together. On Windows, whose file names ignore
// case, names are compared so (vorn_platform::entryNameIgnoringCase()): a
// file "Tree" clashes with "tree/", and two files whose names differ only
// in case ("Readme.txt", "README.txt") clash too, as one would overwrite the
// other there.
//
// A call notes every name it stores, hundreds of thousands at times: each is
// kept once, in blocks of the object's own, and where it comes from ("from
// 'src/x'") is made into text only for a reason.
#ifndef DZIP_SRC_ITEMS_NAME_CLASH_H_
#define DZIP_SRC_ITEMS_NAME_CLASH_H_

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "failure.h"

namespace dzip_writer {

class FileDirectoryClashes {
 public:
  // Takes note of `name` (a directory's ends with '/') and of every
  // directory it lies in. `origin` says where it comes from, for reasons:
  // "from 'src/x'", or "already in 'a.zip'".
  void add(std::string_view name, const std::string& origin);

  // True when `name` can join the names noted so far. False when it is a
  // file whose name is a directory among them, or lies in a directory that
  // is a file among them, or (on Windows) is a file whose name differs only
  // in case from a file among them; then DZIP_E_NAME_CLASH is set in
  // `failure`, naming both names and both origins. Equal names are not
  // looked at here.
  bool admits(std::string_view name, const std::string& origin, Failure& failure) const;

  // For the name of the file, directory or link at `source`, whose origin
  // is "from 'SOURCE'": refuses a name joined before from another source
  // (DZIP_E_NAME_CLASH, "'OTHER' and 'SOURCE' would both be stored as
  // 'NAME'"), then admits() and add(). REQUIRES: `source` outlives this
  // object.
  bool join(std::string_view name, const std::string& source, Failure& failure);

 private:
  struct Noted {
    std::string_view name;  // in blocks_
    // Where it comes from: this text, or with `fromSource` "from " and this
    // path, quoted.
    const std::string* origin = nullptr;
    bool fromSource = false;
  };
  using Names = std::unordered_map<std::string_view, Noted>;

  bool admitsFrom(std::string_view name, const Noted& origin, const std::string& key, Failure& failure) const;
  void addFrom(const Noted& noted, const std::string& key);
  std::string originOf(const Noted& noted) const;
  // A copy of `text` that stays put as long as this object.
  std::string_view keep(std::string_view text);

  std::deque<std::string> origins_;  // of the names added, each text once in a row
  Names files_;                      // by name, ignoring case where names do
  Names directories_;                // by path, without the trailing '/', likewise
  Names joinedFolders_;              // the directories' own names joined, as they are
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockLeft_ = 0;
  // The folder of the last name added, whose folders are all noted; and
  // the last folder (as it is, and as a key) admits() found no file at, nor
  // above.
  std::optional<std::string> addedFolder_;
  mutable std::optional<std::string> freeFolder_;
  mutable std::optional<std::string> freeFolderKey_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_NAME_CLASH_H_
