// The working file beside an archive (vorn_platform::WorkingFile, held
// while it exists): a new file that the archive is written to, then renamed
// over it (vorn_platform::replaceFile()) once it is complete. Every working file of the process is listed
// while it exists, so that shutDownWorkingFiles() (dzip_shutdown()) can remove them all.
#ifndef DZIP_SRC_CONTAINER_BESIDE_FILE_H_
#define DZIP_SRC_CONTAINER_BESIDE_FILE_H_

#include <cstdio>
#include <functional>
#include <string>

#include "platform/working_file.h"

namespace dzip_writer {

class BesideFile {
 public:
  BesideFile() = default;
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;
  // Removes the file unless it was renamed over its archive.
  ~BesideFile() { discard(); }

  // Creates a new working file beside `archive` (removing the leftovers of
  // killed runs there first), with the permissions a new file gets (0666
  // less the umask). Returns it open for writing only, or null with errno
  // set (ECANCELED once the working files were shut down). (A stream open
  // for reading too would read back a whole buffer after every seek.)
  std::FILE* create(const std::string& archive);

  // The file's name, "" when there is none.
  const std::string& name() const { return file_.path(); }

  // Renames the file, complete and closed, over `archive`; with
  // `nothingToKeep` (what is at `archive` holds nothing a crash needs to
  // keep) through vorn_platform::replaceWorkingFile(). False with errno
  // set, and then the file is removed (ECANCELED once the working files
  // were shut down: the file is gone and nothing is renamed).
  bool replace(const std::string& archive, bool nothingToKeep = false);

  // Removes the file, closed, if there is one.
  void discard();

 private:
  vorn_platform::WorkingFile file_;
};

// Removes every working file of the process, and makes every later
// BesideFile::create() and replace() fail with ECANCELED. Takes the lock
// that creating, renaming and removing a working file takes, so no file is
// created or renamed once it has returned.
void shutDownWorkingFiles();

// For a write into the archive itself rather than a working file: runs
// `step` (the start of such a write, or the step that completes it) under
// the lock shutDownWorkingFiles() takes, unless the working files were shut
// down; then `step` is not run and the result is false with errno
// ECANCELED. Otherwise what `step` returns.
bool unlessShutDown(const std::function<bool()>& step);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_BESIDE_FILE_H_
