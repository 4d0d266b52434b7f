// What the package code takes from the quillet utility library:
//   Path                      paths of the public interface (copy, clear, c_str, <<)
//   Dirent::exists            whether an old archive is in the way
//   TempfileAllocator         the manifest's temporary file, removed with it
//   str, str::expression      quoted items and numbered manifest keys
#ifndef VORN_SRC_UTIL_UTILITY_LIBRARY_H_
#define VORN_SRC_UTIL_UTILITY_LIBRARY_H_

#include "quillet/dirent.h"
#include "quillet/path.h"
#include "quillet/str.h"
#include "quillet/tempfile_allocator.h"

#endif  // VORN_SRC_UTIL_UTILITY_LIBRARY_H_
