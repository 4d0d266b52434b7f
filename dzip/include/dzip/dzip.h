// The archive writer's C entry points, valid C (C99 and later) and C++.
// The record they take is declared in dzip/archive_command.h.
#ifndef DZIP_DZIP_H_
#define DZIP_DZIP_H_

#if defined(_WIN32)
#if defined(DZIP_BUILDING)
#define DZIP_EXPORT __declspec(dllexport)
#else
#define DZIP_EXPORT __declspec(dllimport)
#endif
#else
#define DZIP_EXPORT __attribute__((visibility("default")))
#endif

#include <stddef.h>
#include <stdint.h>

#include "dzip/archive_command.h"

// Progress of the dzip() call running now: files and bytes of item files
// read so far, of the totals it adds.
struct dzip_progress {
  uint64_t files_done;
  uint64_t files_total;
  uint64_t bytes_done;
  uint64_t bytes_total;
};
typedef void (*dzip_progress_fn)(const struct dzip_progress* progress, void* context);

#ifdef __cplusplus
extern "C" {
#endif

// Runs `command` synchronously. Returns 0 when the archive now holds every
// listed item, otherwise one of the DZIP_E_* codes, and then the archive is
// exactly as it was before the call. Thread-safe for different archives.
DZIP_EXPORT int dzip(struct ArchiveCommand* command);

// A one-line English reason for the calling thread's last failed dzip() call,
// naming the path or entry concerned; "" after a success. Valid until the
// thread's next dzip() call.
DZIP_EXPORT const char* dzip_last_error(void);

// Sets a process-wide hook that dzip() calls, on the thread running it, as
// item files are read; null removes it. Off by default. `context` is passed
// back unchanged. For tools; a library caller should leave it alone.
DZIP_EXPORT void dzip_set_progress(dzip_progress_fn fn, void* context);

// Sets how many threads deflate entries ahead of the archive being written,
// process-wide: 0 or 1 (the default) keeps all work on the thread calling
// dzip(); n > 1 lets n worker threads deflate in parallel while the calling
// thread writes. Takes effect at the next dzip() call. For tools; a
// library caller should leave it alone.
DZIP_EXPORT void dzip_set_threads(unsigned threads);

// Sets, process-wide, the files dzip() leaves out besides the archive it
// writes, which it always leaves out: `count` paths, copied here (null or
// empty ones are skipped), replacing those set before; 0 clears them, and
// `paths` may then be null. At every dzip() call each path is looked up,
// following links, and the file there, if any, is never packed: inside a
// directory tree the same file (same device and inode, whatever name or
// link leads there) is skipped, and an item naming it fails with
// DZIP_E_ITEM. Returns DZIP_OK, or DZIP_E_WRITE (out of memory) keeping the
// earlier setting. For tools that write an archive under one name and then
// rename it over another: vorn-pack gives its target, whose old package
// would otherwise be packed into the new one. A library caller should leave
// it alone.
DZIP_EXPORT int dzip_set_left_out(const char* const* paths, size_t count);

#ifdef __cplusplus
}
#endif

// Result codes.
#define DZIP_OK 0
#define DZIP_E_BAD_RECORD 1    // null record or wrong record size
#define DZIP_E_UNSUPPORTED 2   // operation other than 4, bad level
#define DZIP_E_ARCHIVE_NAME 3  // null or empty name, or not a ZIP archive
#define DZIP_E_ITEM_LIST 4     // the quoted item list does not parse
#define DZIP_E_ITEM 5          // an item is missing or unreadable
#define DZIP_E_NAME_CLASH 6    // two items, or an item and an entry, share a name
#define DZIP_E_NAME_REFUSED 7  // a name is unsafe, or the callback refused it
#define DZIP_E_PASSWORD 8      // encryption asked for without a password
#define DZIP_E_WRITE 9         // the archive could not be written

#endif  // DZIP_DZIP_H_
