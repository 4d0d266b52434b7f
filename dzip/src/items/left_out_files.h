// The files one dzip() call never packs, whatever the items say: the
// archive it writes (an existing archive that is added to), and those a
// tool left out with dzip_set_left_out() (vorn-pack's target). They are
// known by identity (device and inode), so neither another name, nor a link,
// nor a relative path leads past them.
//
// Nor are the working files beside them (vorn_platform::isWorkingFileOf(),
// of every shape), whichever run made them (one killed, one running beside
// this one); beside the archive's target where the archive is itself a
// working file.
#ifndef DZIP_SRC_ITEMS_LEFT_OUT_FILES_H_
#define DZIP_SRC_ITEMS_LEFT_OUT_FILES_H_

#include <string>
#include <vector>

#include "platform/file_status.h"

namespace dzip_writer {

class LeftOutFiles {
 public:
  // Nothing is left out.
  LeftOutFiles() = default;
  // Looks up `archive` and `others` now, following links; a path with
  // nothing there leaves nothing out.
  LeftOutFiles(const std::string& archive, const std::vector<std::string>& others);

  // True when the file of `identity` (what statPath() or a listing gave)
  // is one of those files.
  bool holds(const vorn_platform::FileIdentity& identity) const;

  // True when `name`, in the directory `folder` (its identity), has the
  // shape of a working or staging file beside one of those files.
  bool isWorkingFile(const vorn_platform::FileIdentity& folder, const std::string& name) const;

 private:
  struct Beside {
    vorn_platform::FileIdentity folder;  // the directory the file is in
    std::string target;                  // the file's absolute path, working tags taken off
  };
  void addBeside(const std::string& path);

  std::vector<vorn_platform::FileIdentity> files_;
  std::vector<Beside> beside_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_LEFT_OUT_FILES_H_
