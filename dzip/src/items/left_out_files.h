// The files one dzip() call never packs, whatever the items say: the
// archive it writes (an existing archive that is added to), and those a
// tool left out with dzip_set_left_out() (vorn-pack's target). They are
// known by identity (device and inode), so neither another name, nor a link,
// nor a relative path leads past them.
//
// The writer's own working file ("ARCHIVE.dzip-XXXXXX.part") needs no entry
// here: it is created only once every item has been listed and read for
// its size, so it is never among them.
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

  // True when what is at `path`, following links, is one of those files.
  bool holds(const std::string& path) const;

 private:
  std::vector<vorn_platform::FileIdentity> files_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_LEFT_OUT_FILES_H_
