// Working files: the file a run writes a target's new contents to, beside
// the target, and renames over it once they are complete. One shape for
// every layer that makes one (the tool, the utility library, the writer):
// "TARGET.vorn-XXXXXX.part", six random characters, the target's name cut
// short where the name limit needs it. A working file holds nothing a crash
// needs to keep.
//
// A run holds its working file (an advisory lock on a handle it keeps open:
// flock() on POSIX, LockFileEx() on Windows) from the moment it exists until
// it is renamed or removed, so that a later run can tell the working file
// of a live run from one that a killed run left behind, and removes only
// the latter.
#ifndef VORN_PLATFORM_WORKING_FILE_H_
#define VORN_PLATFORM_WORKING_FILE_H_

#include <cstdint>
#include <string>

#include "platform/unique_file.h"

namespace vorn_platform {

// Whether `path`'s last component has the shape of a working file, of this
// version or an earlier one (see isWorkingFileOf()).
bool isWorkingFileName(const std::string& path);

// Whether `name` (a name within a folder) is a working file beside the file
// named `target` in the same folder: `target`'s name, cut short or not,
// followed by one or more working tags. The tags: ".vorn-XXXXXX.part", and
// those of earlier versions, ".dzip-XXXXXX.part" and ".vorn-pack-XXXXXX",
// in any order ("a.zip.vorn-pack-XXXXXX.vorn-XXXXXX.part" among them).
bool isWorkingFileOf(const std::string& name, const std::string& target);

// `path` without the working tags of its last component: the target a
// working file is beside ("dir/a.zip" for "dir/a.zip.vorn-XXXXXX.part");
// `path` itself when it is no working file.
std::string workingFileTarget(const std::string& path);

// Whether `path` is a working file that a live run holds now: it has the
// shape (isWorkingFileName()) and its hold is taken. False where nothing is
// there or it cannot be opened.
bool isHeldWorkingFile(const std::string& path);

// Removes the working files beside `target`, of every shape, that no live
// run holds: what killed runs left behind. Those a live run holds, this
// run's and another's, are left alone. Failures are ignored (a file that
// cannot be removed stays, for a later run to try again).
void removeLeftoverWorkingFiles(const std::string& target);

// One working file, held by this object from its creation until it is
// moved over its target, removed, or the object is destroyed. Not
// copyable; one thread at a time.
class WorkingFile {
 public:
  WorkingFile() = default;
  WorkingFile(const WorkingFile&) = delete;  // holds a handle and a file
  WorkingFile& operator=(const WorkingFile&) = delete;
  // Removes the file, unless it was moved, and lets the hold go.
  ~WorkingFile() { remove(); }

  // Removes the leftovers beside `target` (removeLeftoverWorkingFiles()),
  // then creates a new, empty working file beside it, exclusively, and
  // holds it. False with errno set (and nothing created) when no file
  // could be made.
  bool create(const std::string& target, NewFilePermissions permissions);

  // The file's path; "" when there is none.
  const std::string& path() const { return path_; }

  // Renames the file over `target` in one step (replaceFile(); with
  // `nothingToKeep`, what is at `target` holds nothing a crash needs to
  // keep, replaceWorkingFile()), then lets the hold go: the file is the
  // target's from then on. False with errno set, the file still there and
  // held.
  bool moveOver(const std::string& target, bool nothingToKeep = false);

  // Removes the file, if there is one, then lets the hold go.
  void remove();

  // Removes the file by its name and keeps the hold, for a process about
  // to end on a stop request (the hold goes with the process). On Windows
  // the file goes once every handle to it is closed. Not async-signal-safe.
  void removeForStop() const;

 private:
  std::string path_;
  std::intptr_t hold_ = -1;  // the handle the hold is taken on (a descriptor, or a HANDLE)
};

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_WORKING_FILE_H_
