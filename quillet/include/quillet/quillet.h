// The quillet utility library: paths, directory entries, temporary files and
// a string builder, in namespace nimbo_core_library.
#ifndef QUILLET_QUILLET_H_
#define QUILLET_QUILLET_H_

#include "quillet/dirent.h"
#include "quillet/path.h"
#include "quillet/str.h"
#include "quillet/tempfile_allocator.h"

#endif  // QUILLET_QUILLET_H_
