// TempfileAllocator: private temporary files that are removed with it.
#ifndef QUILLET_TEMPFILE_ALLOCATOR_H_
#define QUILLET_TEMPFILE_ALLOCATOR_H_

#include <memory>

#include "quillet/export.h"
#include "quillet/path.h"

namespace nimbo_core_library {

// Hands out new, empty temporary files in the system temporary directory
// (TMPDIR where set; on Windows GetTempPathW(): TMP, TEMP or the user's
// profile, by its 8.3 name where the code page lacks one of its
// characters). Each file gets an unpredictable unique name and is created
// exclusively, readable and writable by its owner only (0600). Every file
// handed out is removed when the allocator is destroyed, so a Path from
// allocate() is valid only while its allocator lives. Not copyable; one
// thread at a time.
class QUILLET_EXPORT TempfileAllocator {
 public:
  TempfileAllocator();
  TempfileAllocator(const TempfileAllocator&) = delete;  // owns its files
  TempfileAllocator& operator=(const TempfileAllocator&) = delete;
  ~TempfileAllocator();

  // Creates a new empty file and returns its path; returns an empty Path
  // when no file could be created.
  Path allocate();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbo_core_library

#endif  // QUILLET_TEMPFILE_ALLOCATOR_H_
