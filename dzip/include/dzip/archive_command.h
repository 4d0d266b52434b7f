/* ArchiveCommand: the fixed-layout record a caller fills and hands to
 * dzip(). Valid C (C99 and later) and C++.
 *
 * Where pointers are 32 bits wide (the system's target) the record is exactly
 * 220 bytes, little-endian, each field at the offset in its comment; on
 * 64-bit targets the fields keep their order, pointers widen and
 * `recordSize` holds the real size. Texts are NUL-terminated and owned by the
 * caller until dzip() returns. Fill a record by clearing every byte (padding
 * included), then setting the fields; the writer reads only the named ones.
 *
 * The writer decides for itself how it writes the archive, from the
 * archive alone. A working file that a live run holds (named
 * "NAME.vorn-XXXXXX.part", and held exclusively by an advisory lock: flock()
 * on POSIX, LockFileEx() on one byte at offset 0x7FFFFFFFFFFFFFFE on Windows)
 * holds nothing a crash must keep: it is written, or added to, where it
 * stands, and an empty one is taken for a new archive. Any other archive is
 * written to a working file beside it that is renamed over it once
 * complete, so it is never torn. */
#ifndef DZIP_ARCHIVE_COMMAND_H_
#define DZIP_ARCHIVE_COMMAND_H_

#include <stddef.h>
#include <stdint.h>

/* Bytes in the buffer handed to the name callback, the NUL included. */
#define DZIP_NAME_CAPACITY 260

/* Operation codes: the writer carries out DZIP_OPERATION_ADD_ITEMS only;
 * DZIP_OPERATION_DEFAULT is what a fresh record holds. */
#define DZIP_OPERATION_DEFAULT 6
#define DZIP_OPERATION_ADD_ITEMS 4

/* Called by the writer for each entry it adds: `name` is a writable buffer
 * of DZIP_NAME_CAPACITY bytes holding the entry name the writer would use,
 * `source` the entry's source path. The entry is stored under what `name`
 * holds afterwards; a non-zero return fails the call. Both are texts of the
 * process, as every text of the record: on Windows in the ANSI code page,
 * from which the writer converts the name to the UTF-8 it stores. */
typedef int (*ArchiveNameCallback)(char* name, const char* source);

struct ArchiveCommand {
  uint32_t recordSize;              /* 0: sizeof(struct ArchiveCommand) */
  int32_t operation;                /* 4: DZIP_OPERATION_ADD_ITEMS */
  const char* archiveName;          /* 8: the archive file */
  const char* itemList;             /* 12: quoted paths, or one bare path */
  uint8_t reserved16[24];           /* 16..39 */
  int32_t compressionLevel;         /* 40: deflate level, 0 stores (default 5) */
  int32_t recurseDirectories;       /* 44: 1 packs a directory item's tree */
  int32_t keepPaths;                /* 48: 1 names each item by its path as given */
  uint8_t reserved52[68];           /* 52..119 */
  int32_t option120;                /* 120: set to 1; no meaning to the writer */
  uint8_t reserved124[16];          /* 124..139 */
  int32_t encrypt;                  /* 140: 1 encrypts the added entries */
  const char* password;             /* 144: the password when encrypt is 1 */
  uint8_t reserved148[10];          /* 148..157 */
  uint16_t option158;               /* 158: set to 1; no meaning to the writer */
  uint8_t reserved160[8];           /* 160..167 */
  ArchiveNameCallback nameCallback; /* 168: renames entries, or null */
  uint8_t reserved172[16];          /* 172..187 */
  int32_t option188;                /* 188: 1 by default; no meaning to the writer */
  uint8_t reserved192[28];          /* 192..219 */
};

#ifndef __cplusplus
typedef struct ArchiveCommand ArchiveCommand;
#endif

/* The 32-bit layout, pinned wherever the compiler can check it. */
#if defined(__cplusplus)
#define DZIP_LAYOUT_CHECK(condition, what) static_assert(condition, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DZIP_LAYOUT_CHECK(condition, what) _Static_assert(condition, what)
#endif

#if defined(DZIP_LAYOUT_CHECK) && UINTPTR_MAX == 0xFFFFFFFFu
DZIP_LAYOUT_CHECK(sizeof(struct ArchiveCommand) == 220, "record size");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, recordSize) == 0, "offset 0");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, operation) == 4, "offset 4");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, archiveName) == 8, "offset 8");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, itemList) == 12, "offset 12");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved16) == 16, "offset 16");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, compressionLevel) == 40, "offset 40");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, recurseDirectories) == 44, "offset 44");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, keepPaths) == 48, "offset 48");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved52) == 52, "offset 52");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, option120) == 120, "offset 120");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved124) == 124, "offset 124");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, encrypt) == 140, "offset 140");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, password) == 144, "offset 144");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved148) == 148, "offset 148");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, option158) == 158, "offset 158");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved160) == 160, "offset 160");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, nameCallback) == 168, "offset 168");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved172) == 172, "offset 172");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, option188) == 188, "offset 188");
DZIP_LAYOUT_CHECK(offsetof(struct ArchiveCommand, reserved192) == 192, "offset 192");
#endif

#undef DZIP_LAYOUT_CHECK

#endif /* DZIP_ARCHIVE_COMMAND_H_ */
