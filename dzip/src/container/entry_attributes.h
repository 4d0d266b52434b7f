// What an entry keeps of its file besides the data and the name: the file
// type and permissions in the external attributes, and the modification
// time in the MS-DOS date and time fields and the extended-timestamp extra
// field (0x5455). Owner, group, extended attributes and ACLs are not kept.
#ifndef DZIP_SRC_CONTAINER_ENTRY_ATTRIBUTES_H_
#define DZIP_SRC_CONTAINER_ENTRY_ATTRIBUTES_H_

#include <zip.h>

#include <cstdint>

#include "call_settings.h"
#include "items/entry.h"

namespace dzip_writer {

// The "version made by" system and the external attributes of `entry`.
// Where the file system has Unix permissions: Unix, with the file type
// (regular file, directory or symbolic link) and the permission bits in the
// high 16 bits (a link's are 0777), and the MS-DOS read-only and directory
// bits in the low byte. On Windows: MS-DOS, with its read-only and directory
// attributes, as Windows archivers store them.
struct ExternalAttributes {
  zip_uint8_t system = ZIP_OPSYS_UNIX;
  zip_uint32_t attributes = 0;
};
ExternalAttributes externalAttributesOf(const Entry& entry);

// The instants whose local times the MS-DOS date and time fields can hold
// in the process's time zone as it is now (DosTimeRange). Taken once per
// call, as it starts, with the other settings (callSettings()): the time
// zone is consulted here.
DosTimeRange dosTimeRange();

// The instant whose local time the MS-DOS fields hold for a file modified at
// `mtime`: an odd second rounded up to the next even one, as Info-ZIP does
// (never earlier than the file), then clamped to `range`.
std::int64_t dosFieldTime(std::int64_t mtime, const DosTimeRange& range);

// Whether the extended-timestamp field can hold `mtime` exactly: readers take
// its 32 bits as seconds since 1970 without a sign, so 1970 to 2106.
bool extendedTimestampHolds(std::int64_t mtime);

// Sets the external attributes, the MS-DOS time and, where it holds the time
// exactly, the extended timestamp (local and central headers) of the entry
// at `index`. False with the archive's error set.
bool setEntryAttributes(zip_t* archive, zip_uint64_t index, const Entry& entry, const DosTimeRange& range);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_ENTRY_ATTRIBUTES_H_
