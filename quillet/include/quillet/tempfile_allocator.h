// TempfileAllocator: private temporary files that are removed with it.
#ifndef QUILLET_TEMPFILE_ALLOCATOR_H_
#define QUILLET_TEMPFILE_ALLOCATOR_H_

#include <memory>
#include <string>

#include "quillet/export.h"
#include "quillet/path.h"

namespace nimbo_core_library {

// Hands out new, empty temporary files in the system temporary directory
// (TMPDIR where set; on Windows GetTempPathW(): TMP, TEMP or the user's
// profile, by its 8.3 name where the code page lacks one of its
// characters), named by absolute paths. Each file gets an unpredictable
// unique name and is created exclusively, readable and writable by its
// owner only (0600). Every file handed out is removed when the allocator is
// destroyed, so a Path from allocate() is valid only while its allocator
// lives. Not copyable; one thread at a time.
class QUILLET_EXPORT TempfileAllocator {
 public:
  TempfileAllocator();
  TempfileAllocator(const TempfileAllocator&) = delete;  // owns its files
  TempfileAllocator& operator=(const TempfileAllocator&) = delete;
  ~TempfileAllocator();

  // Creates a new empty file and returns its path; returns an empty Path
  // when no file could be created, and lastError() says why.
  Path allocate();

  // Why the last allocate() failed, one line naming the directory where it
  // is known; empty after a success and before the first call.
  const std::string& lastError() const;

  // Removes every file that any allocator in the process has handed out
  // and not yet removed, and makes every later allocate() fail: for a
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
