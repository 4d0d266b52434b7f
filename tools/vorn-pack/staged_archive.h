// A package built beside its target and moved into place only when it is
// complete, so a failed run never costs the user the previous package; and
// only a package is ever replaced.
#ifndef VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_
#define VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/failure.h"
#include "platform/working_file.h"

namespace vorn_pack {

using vorn_platform::Failure;

// Whether a package may take the place of what is at `target`: true when
// nothing is there (a link that points nowhere counts as nothing) or a
// regular file holding a ZIP archive that is not a ZIP-based document
// (zipBasedDocument()), looked at through a link; with `force` any ZIP
// archive. Otherwise false with `error` naming the target and what it is
// instead ("TARGET: is a FIFO, not a ZIP archive, and is left as it is").
bool mayReplace(const std::string& target, bool force, Failure& error);

class StagedArchive {
 public:
  // Reserves a working file beside the target (vorn_platform::WorkingFile,
  // "TARGET.vorn-XXXXXX.part", held while the run uses it, after the
  // leftovers of killed runs there are removed), which the library writes
  // the package into where it stands. From then on
  // every file the process creates is private to its owner, the writer's
  // working files included, so the package shows nothing to others before
  // commit() gives it the permissions it is to have.
  // `force` is handed to mayReplace() at commit().
  StagedArchive(const std::string& target, bool force);
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;
  // Removes the staged file unless it was committed.
  ~StagedArchive();

  // False with `error` set when no staging file could be made.
  bool reserved(Failure& error) const;
  // Why not: the errno of the failed create.
  int reserveError() const { return reserveErrno_; }
  const std::string& path() const { return file_.path(); }

  // Checks again that the target may be replaced (mayReplace()), gives the
  // staged package the group and permission bits of the package it replaces
  // (a new one those of any new file), and renames it over the target.
  bool commit(Failure& error);

  // Copies the staged package to `out` (standard output) instead of
  // renaming it anywhere: the file is opened, then removed where the system
  // lets an open file go (POSIX), so nothing is left behind even when the
  // reader goes away. False with `error` naming `outName` or the staged file.
  bool sendTo(std::FILE* out, const std::string& outName, Failure& error);

  // Removes the staged file of the StagedArchive alive now, if any and not
  // committed (by its name; its hold goes with the process): for a stop request, handled on another thread,
  // after which the process ends without running destructors. The staged file is made, renamed and removed
  // under the same lock, so one that is being made is removed too.
  static void removeForStop();

 private:
  static std::mutex& aliveLock();
  static StagedArchive* alive_;  // under aliveLock()

  // The rename, under aliveLock().
  bool replaceTarget();

  std::string target_;
  const bool force_;
  vorn_platform::WorkingFile file_;  // none once committed or sent
  int reserveErrno_ = 0;
  unsigned usualMode_ = 0;  // the permission bits of an ordinary new file
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_
