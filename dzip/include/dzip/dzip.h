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

// The deflate level of a record whose caller asks for none in particular:
// the default its compressionLevel field is given.
#define DZIP_DEFAULT_LEVEL 5

// The empty ZIP archive, which a call that adds nothing to an absent archive
// writes: its end-of-central-directory record alone, no entry and no
// comment, DZIP_EMPTY_ARCHIVE_SIZE bytes (the literal's terminating NUL is
// not among them).
#define DZIP_EMPTY_ARCHIVE "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
#define DZIP_EMPTY_ARCHIVE_SIZE 22

// Progress of the dzip() call running now: files and bytes of item files
// read so far, of the totals it adds. The writer fills it and the hook only
// reads it, so fields may be added at its end.
//
// The hook is called in three cases. While item files are read, `entry_name`
// is null and the counts have moved on. Once one entry has been written to
// the archive, `entry_name` is its name as stored and the fields after it
// describe it; entries are reported in the order they are stored, each once,
// directories (size 0, stored) included, the entries an existing archive
// already held excluded. And as the items are listed, before any entry is
// written, `entry_name` is null and `left_out_source` names a file found in
// a directory item's tree that is left out: a FIFO, a socket or a device,
// which hold no data to store (named as an item, one fails the call).
struct dzip_progress {
  uint64_t files_done;
  uint64_t files_total;
  uint64_t bytes_done;
  uint64_t bytes_total;
  const char* entry_name;       // null, or the entry just written
  uint64_t entry_size;          // its uncompressed size
  uint64_t entry_stored_size;   // what its data takes in the archive (compressed and encrypted)
  int32_t entry_method;         // how it is compressed: 0 stored, 8 deflated
  int32_t entry_encrypted;      // 1 when its data is AES-256 encrypted
  const char* left_out_source;  // null, or the path of a file left out of a tree
  const char* left_out_name;    // the name it would have been stored under
  const char* left_out_what;    // what it is: "FIFO", "socket", "character device"...
};
typedef void (*dzip_progress_fn)(const struct dzip_progress* progress, void* context);

// How far one dzip_call() has come, as its own hook is told. The writer
// fills it and the hook only reads it, so fields may be added at its end.
// While the items are listed the totals are 0; from the first report that
// gives them they stay as they are, and no count ever goes back (a write
// tried again with fewer threads tells nothing new until it passes where
// the first attempt had come).
struct dzip_call_progress {
  uint64_t entries_done;   // entries written to the archive so far
  uint64_t entries_total;  // entries the call adds: files, directories, links
  uint64_t bytes_done;     // bytes of item files read so far
  uint64_t bytes_total;    // bytes of item files in all
  const char* entry_name;  // the entry being written, as stored (UTF-8 on Windows), or null
};
// Returns 0 for the call to go on; anything else cancels it.
typedef int (*dzip_call_progress_fn)(const struct dzip_call_progress* progress, void* context);

// The settings of one dzip_call(), handed beside the record: they are that
// call's alone, so calls on different threads each run with their own. Fill
// it by clearing every byte, then setting `size` and the fields wanted.
// `size` tells the writer which fields its caller knows: a caller built
// before `shown_name` was added gives the size the structure had then,
// offsetof(struct dzip_call_settings, shown_name), and its calls name the
// archive by the record's name.
struct dzip_call_settings {
  uint32_t size;     // sizeof(struct dzip_call_settings)
  uint32_t threads;  // worker threads, as dzip_set_threads() takes them: 0 (or 1) keeps all work on the
                     // calling thread
  dzip_call_progress_fn progress;  // the call's hook, or null
  void* progress_context;          // passed back to it unchanged
  // The name the call's reasons give the archive, in place of the record's
  // archiveName (which the call writes): the name the caller's user knows
  // it by, where the call writes a working file that is to take its place.
  // Null or "": the record's name. Read as the call starts.
  const char* shown_name;
};

// Decides whether an entry found inside a directory item's tree is added:
// `name` is the name it would be stored under ('/' separators, a directory
// ending with '/', before the record's name callback), `source` its path.
// Non-zero leaves it out; a directory left out is not descended.
typedef int (*dzip_filter_fn)(const char* name, const char* source, void* context);

#ifdef __cplusplus
extern "C" {
#endif

// Runs `command` synchronously. Returns 0 when the archive now holds every
// listed item, otherwise one of the DZIP_E_* codes, and then the archive is
// exactly as it was before the call. Thread-safe for different archives.
DZIP_EXPORT int dzip(struct ArchiveCommand* command);

// Runs `command` as dzip() does, with `settings` (null: as dzip()) in place
// of the process-wide thread count and beside the process-wide progress hook,
// which is still told as it is by dzip(); every other process-wide setting
// applies as to dzip(). The record is read as by dzip(), nothing of the
// settings is in it; its reasons name the archive by the settings'
// `shown_name`, when they give one. The hook `settings` gives is called on the calling
// thread: once as the call starts, then at least every 100 ms of its work
// (listing the items, reading, deflating and writing them, waiting for the
// workers) and at most every 25 ms, never once the archive is being
// completed. When it returns non-zero the call stops within 100 ms (its
// workers too), the hook is not called again, and the call fails with
// DZIP_E_CANCELLED, the archive exactly as it was. At levels 8 and 9 one
// 1 MiB piece takes a deflate of up to some 0.4 s that cannot be broken
// off: the calls to the hook may lie that far apart on the calling thread,
// and a stop waits for the pieces the workers have under way. A `size`
// field other than the structure's size, or the one it had before
// `shown_name`, fails with DZIP_E_BAD_RECORD. Thread-safe for different
// archives.
DZIP_EXPORT int dzip_call(struct ArchiveCommand* command, const struct dzip_call_settings* settings);

// A one-line English reason for the calling thread's last failed dzip() call,
// naming the path or entry concerned, whole however long the path; "" after
// a success. Valid until the thread's next dzip() call.
DZIP_EXPORT const char* dzip_last_error(void);

// The code the calling thread's last dzip() call returned (DZIP_OK before
// the first): the kind of failure whose reason dzip_last_error() gives.
// For a tool whose calls a library makes on its thread, which returns the
// library's result and reason, not the writer's code (vorn-pack tells a
// name clash by it).
DZIP_EXPORT int dzip_last_error_code(void);

// Sets a process-wide hook that dzip() calls, on the thread running it, as
// item files are read, as entries are written and as special files are
// left out of trees (struct dzip_progress); null removes it. Off by default. `context` is passed
// back unchanged. Takes effect at the next dzip() call. For tools; a library
// caller should leave it alone and give each call its own hook through
// dzip_call().
DZIP_EXPORT void dzip_set_progress(dzip_progress_fn fn, void* context);

// Sets how many threads deflate entries ahead of the archive being written,
// process-wide: 0 (the default) or 1 keeps all work on the thread calling
// dzip(); n > 1 lets n worker threads deflate in parallel while the calling
// thread writes (n - 1 when n takes every processor the process may use and
// the call's files are so small and many that writing their entries keeps
// the calling thread busier than a worker). Takes effect at the next dzip() call; a dzip_call() uses
// the count its settings give instead. For tools; a library caller should
// leave it alone and give each call its own count through dzip_call().
DZIP_EXPORT void dzip_set_threads(unsigned threads);

// Sets a process-wide filter for the entries found inside directory items'
// trees, called on the thread running dzip() while the items are resolved;
// null (the default) keeps them all. The items named in the item list are
// never filtered. `context` is passed back unchanged. Takes effect at the
// next dzip() call. For tools.
DZIP_EXPORT void dzip_set_tree_filter(dzip_filter_fn fn, void* context);

// Sets a process-wide limit on entry times, in seconds since 1970-01-01 UTC:
// an entry whose file or directory was modified later is stored with this
// time instead, so that packages of the same files are the same bytes
// whenever they are made. A negative value (the default) keeps every time as
// it is. Takes effect at the next dzip() call. For tools.
DZIP_EXPORT void dzip_set_mtime_limit(int64_t seconds);

// Stops the writer for good, for a process that is about to end on a
// signal or a console event. Each dzip() call writes its archive to a
// working file beside it, NAME.vorn-XXXXXX.part, renamed over NAME once it
// is complete (unless the archive is itself a working file its caller
// holds, written where it stands); this removes the working file of every
// call running in the process, and from then on those calls and every later one fail
// (DZIP_E_WRITE) without creating or renaming any file, so each archive is
// left exactly as it was before its call. The running calls stop within
// 100 ms of it, each with its workers, wherever they are (listing items,
// reading, deflating, writing; at levels 8 and 9 the pieces being deflated
// are finished first, up to some 0.4 s). Once it has returned, no call creates or
// renames a file any more.
//
// Thread-safe, but not async-signal-safe: it takes the lock under which
// dzip() creates, renames and removes its working files (the one way to
// know every file it has created, and to have none created after it). So a
// tool does not call it from a signal handler; it blocks the signals it
// handles in every thread (POSIX: before it starts any) and calls this from
// a thread of its own that waits for them with sigwait(), or, on Windows,
// from its console control handler, which runs on a thread of its own.
DZIP_EXPORT void dzip_shutdown(void);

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
#define DZIP_E_CANCELLED 10    // the hook of dzip_call() cancelled the call

#endif  // DZIP_DZIP_H_
