// TempfileAllocator: private temporary files that are removed with it.
#ifndef QUILLET_TEMPFILE_ALLOCATOR_H_
#define QUILLET_TEMPFILE_ALLOCATOR_H_

#include <memory>
#include <string>

#include "quillet/export.h"
#include "quillet/path.h"

namespace nimbo_core_library {

// Hands out new, empty temporary files in the system temporary directory
// (TMPDIR where set and not empty, else /tmp; on Windows GetTempPathW():
// TMP, TEMP or the user's profile, by its 8.3 name where the code page lacks
// one of its characters), named by absolute paths. Each file gets an
// unpredictable unique name and is created exclusively, readable and
// writable by its owner only (0600). It also makes working files beside a
// given file, which are to take that file's place (allocateBeside(),
// moveOver()). Every file handed out and not moved is removed when the
// allocator is destroyed, so a Path from it is valid only while its
// allocator lives. Not copyable; one thread at a time.
class QUILLET_EXPORT TempfileAllocator {
 public:
  TempfileAllocator();
  TempfileAllocator(const TempfileAllocator&) = delete;  // owns its files
  TempfileAllocator& operator=(const TempfileAllocator&) = delete;
  ~TempfileAllocator();

  // Creates a new empty file and returns its path; returns an empty Path
  // when no file could be created, and lastError() says why.
  Path allocate();

  // Creates a new, empty working file beside `file`, in its folder, named
  // `file`, ".vorn-", six random characters and ".part" (the name of `file`
  // cut short where the name limit needs it), with the permissions any new
  // file gets (0666 less the umask), to be moved over `file` with
  // moveOver() once it is complete. It is held (an advisory lock) until it
  // is moved or removed, so that it is known for the working file of a
  // live run; the working files beside `file` that no live run holds, left
  // by runs that were killed, are removed first. The name is created
  // exclusively, so no other file is ever opened or replaced. Returns an
  // empty Path when no file could be made, and lastError() says why, naming
  // the folder as `file` names it ("the folder 'nodir' does not exist").
  Path allocateBeside(const Path& file);

  // Renames `handedOut`, a file this allocator made, over `target` in one
  // step; from then on the file is the caller's and is not removed with the
  // allocator. False, with lastError() saying why, when the rename fails
  // (the file is then still removed with the allocator).
  bool moveOver(const Path& handedOut, const Path& target);

  // Why the last allocate(), allocateBeside() or moveOver() failed, one line
  // naming the directory or the files where they are known; empty after a
  // success and before the first call.
  const std::string& lastError() const;

  // Removes every file that any allocator in the process has handed out
  // and not yet removed or moved, and makes every later allocate(),
  // allocateBeside() and moveOver() fail: for a
  // process about to end on a signal or a console event, whose allocators'
  // destructors will not run. Thread-safe (it takes the lock every
  // allocator takes to record its files), but not async-signal-safe: call
  // it from a thread that waits for the signals, never from a handler.
  static void removeAllForShutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbo_core_library

#endif  // QUILLET_TEMPFILE_ALLOCATOR_H_
