// Entries at the ZIP64 boundary. libzip 1.7.3 gives an entry a ZIP64 extra
// field when its uncompressed size, compressed size or offset is
// 0xFFFFFFFF or more, and stores the 32-bit field as 0xFFFFFFFF, but puts the
// 64-bit values in that field only when one of them is more than 0xFFFFFFFF
// (zip_dirent.c, _zip_dirent_write()). At exactly 0xFFFFFFFF the field is
// empty and readers fail: Python's zipfile ("Corrupt zip64 extra field"),
// bsdtar ("Malformed 64-bit uncompressed size"), 7-Zip (headers error), and
// libzip itself when it opens the archive again to add to it.
//
// The sizes that can be known before the entry is written are kept off that
// value: such an entry's data goes to libzip deflated without compression
// (deflate's stored blocks: zlib level 0 here, or with a password framed so
// by the deflate workers in pieces and encrypted there), whose framing makes the
// compressed size a few bytes per 64 KiB larger than the data, past
// 0xFFFFFFFF, and libzip then writes both sizes in full. Offsets, and
// deflated sizes, are known only as the archive is written: the entries'
// sources keep them off that value (entry_data/entry_end.h).
#ifndef DZIP_SRC_CONTAINER_ZIP64_BOUNDARY_H_
#define DZIP_SRC_CONTAINER_ZIP64_BOUNDARY_H_

#include <zip.h>

#include <cstdint>
#include <vector>

#include "items/entry.h"

namespace dzip_writer {

// True when an entry of `size` bytes would have a size of exactly
// 0xFFFFFFFF: its own, or its compressed size when it is stored (with
// WinZip AES's 28 bytes of salt, check and code when `encrypted`).
bool atZip64Boundary(std::uint64_t size, bool stored, bool encrypted);

// The entries in the order they are added: as given, but files of exactly
// 0xFFFFFFFF bytes last. Their compressed data is over 4 GiB, so each entry
// after them lies past 4 GiB and has a ZIP64 offset, and Info-ZIP unzip 6.0
// misreads that offset in an entry right after one of exactly 0xFFFFFFFF
// bytes (it keeps the 0xFFFFFFFF from that entry, process.c,
// getZip64Data()): it warns, and refuses to extract the rest as
// "overlapped components". Entries added by a later call (a manifest) still
// come after them.
std::vector<const Entry*> inZip64SafeOrder(const std::vector<Entry>& entries);

// A source that hands `file`'s data (a source of `archive`, which it takes
// over, also when it fails) to libzip deflated without compression; for
// entries without a password. The
// entry must keep libzip's default compression method, so that libzip
// copies the data as it is. Null (with the archive's error set) on failure.
zip_source_t* newUncompressedDeflateSource(zip_t* archive, zip_source_t* file);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ZIP64_BOUNDARY_H_
