// Where an entry's data ends in the archive: never at byte 0xFFFFFFFF,
// where the next entry's local header or the central directory would then
// begin. libzip 1.7.3 writes an offset of exactly 0xFFFFFFFF as it writes
// such a size (container/zip64_boundary.h): 0xFFFFFFFF in the 32-bit field
// and the ZIP64 extra field left empty, which readers refuse. A central
// directory that begins there is written with no ZIP64 end records, which
// readers take; but the entry a later call adds there (the manifest) is
// refused.
//
// An entry whose data's length is known when libzip first asks for its
// stat, right before it writes the local header (stored files, whole files
// as the pipeline made them, directories, links), has that header given a
// ZIP64 extra field where its data would otherwise end at 0xFFFFFFFF: the
// field puts the data 20 bytes later, and libzip writes it when the stat
// leaves the size out. The header's length is foretold from the entry's
// name and extra fields, and checked once libzip has written it. A deflated
// file in pieces, whose length is known only once its last piece is made,
// is made longer instead (entry_data/deflated_source.cc).
#ifndef DZIP_SRC_ENTRY_DATA_ENTRY_END_H_
#define DZIP_SRC_ENTRY_DATA_ENTRY_END_H_

#include <zip.h>

#include <cstdint>

#include "entry_data/read_progress.h"
#include "items/entry.h"

namespace dzip_writer {

constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFu;

// Entry `index` of `archive`, whose own source is `output` (asked for its
// write position), and whether the entry is AES-encrypted (its local header
// then holds the AES extra field).
struct EntryPlace {
  zip_t* archive = nullptr;
  zip_source_t* output = nullptr;
  zip_uint64_t index = 0;
  bool encrypted = false;
};

// Where libzip writes next: at a source's first stat, the entry's local
// header; once the source is opened, its data.
std::uint64_t writePosition(const EntryPlace& place);

// Whether `length` bytes of data from `dataStart` would end at 0xFFFFFFFF.
inline bool endsAtZip64Limit(std::uint64_t dataStart, std::uint64_t length) {
  return dataStart + length == kZip64Limit;
}

// At the entry's first stat: whether its data of `length` bytes would end
// at 0xFFFFFFFF after the local header libzip is about to write, which the
// stat then has get the ZIP64 field by leaving the size out.
bool needsLocalZip64Field(const EntryPlace& place, std::uint64_t length);

// When the entry's source is opened, right after the local header: false,
// with the failure kept in `progress`, when its data of `length` bytes would
// end at 0xFFFFFFFF all the same (libzip wrote a header other than the one
// foretold), so that no archive that readers refuse is written.
bool dataEndsClearOfZip64Limit(const EntryPlace& place, const Entry& entry, std::uint64_t length,
                               ReadProgress& progress);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_ENTRY_END_H_
